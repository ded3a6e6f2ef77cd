/*
 * Runs one command as a coroutine inside the event loop and makes its result the exit status. The
 * first argument selects help, the version or an entry of the command table, and the remaining
 * ones go to that entry's run function. The continuation stores the status before it ends the
 * loop, so main reads it after exec has returned.
 */
#include "base/apprelease.h"
#include "cli/clicommand.h"

#include <cstdio>

#include <QCoreApplication>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

void printLine(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

void printHelp()
{
    printLine(u"Usage: kestrune-cli COMMAND [ARGUMENTS]"_s);
    printLine(QString());
    printLine(u"Kestrune's services for scripts: the catalogue, related files, leftovers and uninstalls."_s);
    printLine(u"The Mac folders are looked for under KESTRUNE_ROOT (default /), the user's under HOME."_s);
    printLine(QString());
    printLine(u"Commands:"_s);
    for (const auto &command : kestrune::cli::commands()) {
        printLine(u"  %1 %2"_s.arg(command.name, command.synopsis));
        printLine(u"      %1"_s.arg(command.summary));
    }
    printLine(QString());
    printLine(u"Options:"_s);
    printLine(u"  --json      print one JSON document on stdout"_s);
    printLine(u"  --help      show this help"_s);
    printLine(u"  --version   show the version"_s);
    printLine(QString());
    printLine(u"Exit status: 0 success, 1 an uninstall had failures, 2 bad usage."_s);
}

QCoro::Task<int> runCommand(QStringList arguments)
{
    // A missing command shows the same help as --help but counts as bad usage, so that a script
    // notices it.
    if (arguments.isEmpty()) {
        printHelp();
        co_return kestrune::cli::usageError;
    }
    const QString name = arguments.takeFirst();
    if (name == u"--help"_s || name == u"-h"_s || name == u"help"_s) {
        printHelp();
        co_return kestrune::cli::success;
    }
    if (name == u"--version"_s) {
        printLine(u"kestrune-cli "_s + kestrune::currentVersion());
        co_return kestrune::cli::success;
    }
    for (const auto &command : kestrune::cli::commands()) {
        if (command.name != name)
            continue;
        // Tested before the command runs, so "uninstall X.app --help" prints the usage and moves
        // nothing.
        if (arguments.contains(u"--help"_s)) {
            printLine(u"Usage: kestrune-cli %1 %2"_s.arg(command.name, command.synopsis));
            printLine(command.summary);
            co_return kestrune::cli::success;
        }
        // Calling an empty std::function throws, so an entry without a function is answered here.
        if (!command.run)
            co_return kestrune::cli::usage(u"the '%1' command is not available in this build yet"_s.arg(name));
        const int status = co_await command.run(arguments);
        co_return status;
    }
    co_return kestrune::cli::usage(u"unknown command '%1' (see kestrune-cli --help)"_s.arg(name));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"kestrune-cli"_s);
    QCoreApplication::setApplicationVersion(kestrune::currentVersion());

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    int status = kestrune::cli::usageError;
    // The zero timer starts the command once the loop is running. QCoreApplication::exit has no
    // effect before exec, so a command that finishes without suspending, such as --version, would
    // otherwise leave the loop waiting. The captured locals stay valid because main remains inside
    // exec meanwhile.
    QTimer::singleShot(0, &application, [&] {
        QCoro::connect(runCommand(arguments), &application, [&](int result) {
            status = result;
            QCoreApplication::exit(result);
        });
    });
    QCoreApplication::exec();
    std::fflush(stdout);
    return status;
}
