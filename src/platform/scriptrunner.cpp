#include "platform/scriptrunner.h"

#include "platform/trash.h"

#include <cerrno>

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

namespace {

const QString scriptHead = u"tell application \"Finder\" to delete {"_s;
const QString itemHead = u"POSIX file \""_s;
const QString separator = u", "_s;

QString scriptError(const QString &reason)
{
    return u"The script can\u2019t be run: %1."_s.arg(reason);
}

QString quotedName(const QString &path)
{
    QString name = path.section(u'/', -1);
    if (name.isEmpty())
        name = path;
    return u"\u201C"_s + name + u"\u201D"_s;
}

// "“a”", or "“a” and 2 more items" for a batch.
QString batchName(const QStringList &paths)
{
    const QString first = quotedName(paths.first());
    if (paths.size() == 1)
        return first;
    if (paths.size() == 2)
        return u"%1 and 1 more item"_s.arg(first);
    return u"%1 and %2 more items"_s.arg(first, QString::number(paths.size() - 1));
}

bool isGone(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0)
        return false;
    return errno == ENOENT || errno == ENOTDIR;
}

// Moves the items with administrator rights, in one authorisation for the whole batch: pkexec runs
// Kestrune's helper as root, and the helper puts each item into the user's own Trash.
std::optional<QString> moveWithAuthorization(const QStringList &paths)
{
    const QString pkexec = QStandardPaths::findExecutable(u"pkexec"_s);
    if (pkexec.isEmpty()) {
        const QString text = u"Administrator rights are needed to move %1 to the Trash, and no authorisation helper "
                             "(pkexec) is installed."_s;
        return text.arg(batchName(paths));
    }
    const std::optional<QString> helper = authorizationHelperPath();
    if (!helper) {
        const QString text = u"Administrator rights are needed to move %1 to the Trash, but Kestrune\u2019s helper "
                             "\u201Ckestrune-trash-helper\u201D is missing."_s;
        return text.arg(batchName(paths));
    }
    QProcess process;
    process.setProgram(pkexec);
    // The helper learns the user from pkexec and their home from the password database: the
    // arguments name only the items.
    process.setArguments(QStringList{*helper, u"--"_s} + paths);
    // A password typed on a terminal reaches pkexec's text agent.
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start();
    if (!process.waitForStarted(-1)) {
        const QString text = u"Administrator rights are needed to move %1 to the Trash, and pkexec couldn\u2019t be "
                             "started."_s;
        return text.arg(batchName(paths));
    }
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit)
        return u"Moving %1 to the Trash stopped unexpectedly."_s.arg(batchName(paths));
    const int status = process.exitCode();
    if (status == 0)
        return std::nullopt;
    if (status == 126)
        return u"Moving %1 to the Trash was cancelled."_s.arg(batchName(paths));
    if (status == 127) {
        const QString reason = QString::fromLocal8Bit(process.readAllStandardError()).trimmed().section(u'\n', -1);
        if (reason.isEmpty())
            return u"Moving %1 to the Trash was not authorised."_s.arg(batchName(paths));
        return u"Moving %1 to the Trash was not authorised (%2)."_s.arg(batchName(paths), reason);
    }
    if (status == 2) {
        // The helper refused its command line; its one-line reason is on standard error.
        const QString reason = QString::fromLocal8Bit(process.readAllStandardError()).section(u'\n', 0, 0).trimmed();
        if (!reason.isEmpty())
            return u"Moving %1 to the Trash failed (%2)."_s.arg(batchName(paths), reason);
    }
    // The helper writes one message per item it could not move, each ending in a NUL byte.
    const QByteArray messages = process.readAllStandardOutput();
    const QString first = QString::fromUtf8(messages.left(messages.indexOf('\0')));
    if (!first.isEmpty())
        return first;
    return u"Moving %1 to the Trash failed (status %2)."_s.arg(batchName(paths), QString::number(status));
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
        needingRights.removeDuplicates();
        if (!needingRights.isEmpty()) {
            const std::optional<QString> authorizedError = moveWithAuthorization(needingRights);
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
        if (QStringView(script).mid(position).startsWith(itemHead) == false) {
            if (paths.isEmpty() && QStringView(script).mid(position).startsWith(u'}'))
                return fail(u"the list of items is empty"_s);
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
    if (position != script.size())
        return fail(u"unexpected text after \u201C}\u201D at character %1"_s.arg(position + 1));
    return paths;
}

std::optional<QString> authorizationHelperPath()
{
    // Fixed when Kestrune is built: the installed helper, never one found beside the running
    // program, which may lie in a folder the user can write to.
    const QFileInfo info(QStringLiteral(KESTRUNE_TRASH_HELPER_PATH));
    if (info.isFile() && info.isExecutable())
        return info.absoluteFilePath();
    return std::nullopt;
}

} // namespace kestrune::platform
