/*
 * Runs the command-line program as a child process and gathers its exit code and both output
 * streams, under an environment that the caller builds beforehand.
 */
#include "support/clirunner.h"

#include "support/testenvironment.h"

#include <QProcess>

using namespace Qt::StringLiterals;

namespace kestrune::test {

QString cliPath()
{
    return TestEnvironment::binaryDir() + u"/bin/kestrune-cli"_s;
}

QProcessEnvironment cliEnvironment(const QString &root, const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"KESTRUNE_ROOT"_s, root);
    environment.insert(u"HOME"_s, home);
    return environment;
}

CliRun runCli(const QStringList &arguments, const QProcessEnvironment &environment, const QString &workingDirectory)
{
    QProcess cli;
    cli.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        cli.setWorkingDirectory(workingDirectory);
    cli.start(cliPath(), arguments);
    cli.closeWriteChannel();
    CliRun run;
    // After 60 seconds the child is killed and then waited for, so that it is reaped before its
    // output is read. exitCode keeps its initial -1 here, as it does when the program cannot start
    // or crashes.
    if (!cli.waitForFinished(60000)) {
        cli.kill();
        cli.waitForFinished();
    } else if (cli.exitStatus() == QProcess::NormalExit) {
        run.exitCode = cli.exitCode();
    }
    run.output = cli.readAllStandardOutput();
    run.errors = cli.readAllStandardError();
    if (run.exitCode < 0)
        qWarning("kestrune-cli did not exit normally:\n%s", run.errors.constData());
    return run;
}

} // namespace kestrune::test
