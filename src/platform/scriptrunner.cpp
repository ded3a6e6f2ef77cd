/*
 * Carries out a Finder delete command without running any script: the text is parsed into paths,
 * and the items are moved through the Trash service. The whole text must parse before the first
 * item moves, so a malformed script changes nothing. Items refused for lack of rights are gathered
 * and handed to AuthorizedTrash in a single call at the end. Other failures do not stop the run;
 * the first one is what the caller gets.
 */
#include "platform/scriptrunner.h"

#include "platform/authorizedtrash.h"
#include "platform/trash.h"

#include <cerrno>

#include <sys/stat.h>

#include <QFile>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

namespace {

// The parser compares these pieces exactly, including case and spaces: "," without the space after
// it is not a separator.
const QString scriptHead = u"tell application \"Finder\" to delete {"_s;
const QString itemHead = u"POSIX file \""_s;
const QString separator = u", "_s;

QString scriptError(const QString &reason)
{
    return u"The script can\u2019t be run: %1."_s.arg(reason);
}

// Uses lstat so that a link whose target is missing still counts as present. Errors other than a
// missing path, such as a refused access, give false, which leaves it to the Trash to report them.
bool isGone(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0)
        return false;
    return errno == ENOENT || errno == ENOTDIR;
}

class FinderScriptRunner final : public ScriptRunner
{
public:
    std::optional<QString> run(const QString &script) override
    {
        QString error;
        const std::optional<QStringList> items = parseFinderDeleteScript(script, &error);
        if (!items)
            return error;
        std::optional<QString> firstError;
        QStringList needingRights;
        for (const QString &path : *items) {
            // Gone already, or a second mention of an item moved above.
            if (isGone(path))
                continue;
            const TrashOutcome outcome = Trash::instance().moveToTrash(path);
            if (outcome.success)
                continue;
            if (outcome.needsAuthorization)
                needingRights.append(path);
            else if (!firstError)
                firstError = outcome.error;
        }
        // An item that was refused is still in its place, so a second mention gets past isGone()
        // and is added again.
        needingRights.removeDuplicates();
        if (!needingRights.isEmpty()) {
            const std::optional<QString> authorizedError = AuthorizedTrash::instance().move(needingRights);
            // An error from the first pass takes precedence, but the authorized move has been made
            // regardless.
            if (!firstError)
                firstError = authorizedError;
        }
        return firstError;
    }
};

} // namespace

KESTRUNE_PLATFORM_SERVICE_DEFAULT(ScriptRunner, FinderScriptRunner)

std::optional<QStringList> parseFinderDeleteScript(const QString &script, QString *error)
{
    // Lets each failing branch set the message and return nothing in one statement; the message is
    // skipped when the caller passed no string.
    const auto fail = [error](const QString &reason) -> std::optional<QStringList> {
        if (error)
            *error = scriptError(reason);
        return std::nullopt;
    };
    if (!script.startsWith(scriptHead))
        return fail(u"it is not a Finder delete command (it must begin with \u201C%1\u201D)"_s.arg(scriptHead));
    qsizetype position = scriptHead.size();
    QStringList paths;
    while (true) {
        // Also reached after a separator, so a list ending in ", }" fails here. With no path read
        // yet, a closing brace gets the clearer message about an empty list.
        if (QStringView(script).mid(position).startsWith(itemHead) == false) {
            if (paths.isEmpty() && QStringView(script).mid(position).startsWith(u'}'))
                return fail(u"the list of items is empty"_s);
            // Positions count from zero in the code and from one in the messages.
            return fail(u"expected \u201C%1\u201D at character %2"_s.arg(itemHead).arg(position + 1));
        }
        position += itemHead.size();
        QString path;
        while (true) {
            if (position >= script.size())
                return fail(u"the text ends inside a quoted path"_s);
            const QChar character = script.at(position);
            if (character == u'"') {
                ++position;
                break;
            }
            if (character == u'\\') {
                if (position + 1 >= script.size())
                    return fail(u"the text ends inside a quoted path"_s);
                const QChar escaped = script.at(position + 1);
                if (escaped != u'\\' && escaped != u'"')
                    return fail(u"a backslash must be followed by a backslash or a double quote (character %1)"_s.arg(
                        position + 1));
                path.append(escaped);
                position += 2;
                continue;
            }
            path.append(character);
            ++position;
        }
        if (!path.startsWith(u'/'))
            return fail(u"\u201C%1\u201D is not an absolute path"_s.arg(path));
        paths.append(path);
        if (QStringView(script).mid(position).startsWith(separator)) {
            position += separator.size();
            continue;
        }
        if (position < script.size() && script.at(position) == u'}') {
            ++position;
            break;
        }
        return fail(u"expected \u201C, \u201D or \u201C}\u201D at character %1"_s.arg(position + 1));
    }
    // Nothing may follow the closing brace, not even a line break.
    if (position != script.size())
        return fail(u"unexpected text after \u201C}\u201D at character %1"_s.arg(position + 1));
    return paths;
}

} // namespace kestrune::platform
