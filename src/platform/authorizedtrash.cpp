#include "platform/authorizedtrash.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

namespace {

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
    process.setArguments(QStringList {*helper, u"--"_s} + paths);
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

// Linux: pkexec runs Kestrune's installed helper as root, and the helper puts each item into the
// user's own Trash.
class HelperAuthorizedTrash final : public AuthorizedTrash
{
public:
    std::optional<QString> move(const QStringList &paths) override
    {
        QStringList items = paths;
        // A second mention could only fail once the first has moved the item.
        items.removeDuplicates();
        if (items.isEmpty())
            return std::nullopt;
        return moveWithAuthorization(items);
    }
};

} // namespace

KESTRUNE_PLATFORM_SERVICE_DEFAULT(AuthorizedTrash, HelperAuthorizedTrash)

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
