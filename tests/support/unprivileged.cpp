/*
 * Starts child processes without root's rights. runUnprivileged launches this same binary again
 * with a scenario's name, after runAsUnprivilegedUser has registered the drop to another user;
 * that has to happen before start(). Both ids are looked up in the parent, because getpwnam is not
 * async-signal-safe and may not run between fork and exec.
 */
#include "support/unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace kestrune::test {

unsigned unprivilegedUserId()
{
    if (::geteuid() != 0)
        return unsigned(::geteuid());
    const passwd *entry = ::getpwnam("nobody");
    return entry ? unsigned(entry->pw_uid) : 65534u;
}

unsigned unprivilegedGroupId()
{
    if (::geteuid() != 0)
        return unsigned(::getegid());
    const passwd *entry = ::getpwnam("nobody");
    return entry ? unsigned(entry->pw_gid) : 65534u;
}

void runAsUnprivilegedUser(QProcess &process)
{
    if (::geteuid() != 0)
        return;
    const uid_t uid = uid_t(unprivilegedUserId());
    const gid_t gid = gid_t(unprivilegedGroupId());
    // Runs in the child between fork and exec: only async-signal-safe calls, and no way back to
    // root if dropping fails.
    process.setChildProcessModifier([uid, gid] {
        // The order matters: once setuid has given up root, setgroups and setgid would be refused.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(126);
    });
}

ChildResult runUnprivileged(const QString &scenario, const QStringList &arguments, QProcessEnvironment environment)
{
    environment.insert(u"KESTRUNE_TEST_KEEP_HOME"_s, u"1"_s);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(QStringList {u"--kestrune-scenario"_s, scenario} + arguments);
    runAsUnprivilegedUser(child);
    child.start();
    ChildResult result;
    // A child that could not be started lands here too. After a timeout the second wait collects
    // the killed process, and exitCode keeps its initial -1.
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        result.errors = "child did not finish";
        return result;
    }
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    result.output = child.readAllStandardOutput();
    result.errors = child.readAllStandardError();
    return result;
}

} // namespace kestrune::test
