/*
 * Starts outside programs on a Mac-layout tree and turns the way they end into values that a test
 * can check. The environment from macEnvironment is meant to be handed to runCli and to both trash
 * functions, so that they all work on one home folder and one Trash. Watchdog shares none of this:
 * it guards code that runs inside the test process, where there is no child to kill.
 */
#include "macrun.h"

#include "support/testenvironment.h"
#include "support/trashreader.h"
#include "support/unprivileged.h"

#include <cstdio>
#include <cstdlib>

#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace kestrune::test {

QProcessEnvironment macEnvironment(const QString &root, const QString &home)
{
    // Starts from the inherited environment, so that PATH and the like still reach the child;
    // insert() replaces a variable that is already set.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"KESTRUNE_ROOT"_s, root);
    environment.insert(u"HOME"_s, home);
    // Programs prefer the XDG variables to HOME, so values inherited from the session would lead
    // them away from the test's home.
    environment.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
    environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    environment.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
    return environment;
}

QJsonObject CliRun::json() const
{
    return QJsonDocument::fromJson(output).object();
}

QString CliRun::describe() const
{
    // Both texts go into one arg() call, which fills its places in a single pass: a "%4" printed
    // by the program stays as it is.
    return u"exit %1%2\nstdout: %3\nstderr: %4"_s.arg(exitCode)
        .arg(timedOut ? u" (timed out)"_s : QString())
        .arg(QString::fromUtf8(output.left(2000)), QString::fromUtf8(errors.left(2000)));
}

CliRun runCli(const QStringList &arguments, const QProcessEnvironment &environment, bool unprivileged,
              std::chrono::milliseconds limit)
{
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.setProgram(TestEnvironment::binaryDir() + u"/bin/kestrune-cli"_s);
    cli.setArguments(arguments);
    if (unprivileged)
        runAsUnprivilegedUser(cli);
    cli.start();
    // A program that reads standard input gets end of file at once instead of waiting for input.
    cli.closeWriteChannel();
    CliRun run;
    if (!cli.waitForFinished(int(limit.count()))) {
        run.timedOut = true;
        cli.kill();
        // Waits without limit, as a killed process must be reaped before the QProcess goes; what
        // it had printed can still be read below.
        cli.waitForFinished(-1);
    } else if (cli.exitStatus() == QProcess::NormalExit) {
        run.exitCode = cli.exitCode();
    }
    run.output = cli.readAllStandardOutput();
    run.errors = cli.readAllStandardError();
    return run;
}

// The thread starts in the initializer list and uses the mutex, the condition and the flag, so
// m_thread must stay the last member declared.
Watchdog::Watchdog(QString step, std::chrono::milliseconds limit)
    : m_thread([this, step = std::move(step), limit] {
        std::unique_lock lock(m_mutex);
        // The predicate makes a notification sent before the wait count, and a spurious wake-up
        // not.
        if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
            std::fprintf(stderr, "FAIL: \"%s\" did not finish within %lld s: a hang\n", qPrintable(step),
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
            std::fflush(stderr);
            std::abort();
        }
    })
{ }

Watchdog::~Watchdog()
{
    {
        // The lock ends before join(): the thread needs the mutex to wake up and return.
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_one();
    m_thread.join();
}

std::optional<QString> restoreWithTrashCli(const QString &originalPath, const QProcessEnvironment &environment)
{
    // trash-restore lists what was trashed from below the path it is given, then asks which one.
    QProcess restore;
    restore.setProcessEnvironment(environment);
    restore.start(u"trash-restore"_s, {originalPath});
    QByteArray listing;
    // The listing may come in pieces, so it is gathered until the question shows up; the 30
    // seconds apply to each wait, not to the sum.
    while (!listing.contains("What file to restore")) {
        if (!restore.waitForReadyRead(30000)) {
            restore.kill();
            restore.waitForFinished();
            return u"trash-restore did not ask: "_s + QString::fromUtf8(listing + restore.readAllStandardError());
        }
        listing += restore.readAllStandardOutput();
    }
    std::optional<int> choice;
    // "  3 2024-01-02 03:04:05 /home/a b" gives "3" and "/home/a b". If a path is listed twice,
    // the later line wins.
    static const QRegularExpression line(u"^\\s*(\\d+) \\S+ \\S+ (.*)$"_s);
    for (const QString &text : QString::fromUtf8(listing).split(u'\n')) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch() && match.captured(2) == originalPath)
            choice = match.captured(1).toInt();
    }
    if (!choice) {
        restore.write("\n");
        restore.waitForFinished();
        return u"trash-restore does not list it:\n"_s + QString::fromUtf8(listing);
    }
    restore.write(QByteArray::number(*choice) + '\n');
    restore.closeWriteChannel();
    if (!restore.waitForFinished(30000) || restore.exitStatus() != QProcess::NormalExit || restore.exitCode() != 0)
        return u"trash-restore failed: "_s + QString::fromUtf8(restore.readAllStandardError());
    return std::nullopt;
}

std::optional<QStringList> trashListedPaths(const QProcessEnvironment &environment)
{
    const std::optional<QString> listing = trashList(environment);
    if (!listing)
        return std::nullopt;
    // "2024-01-02 03:04:05 /the/path"
    QStringList paths;
    // Takes everything after the second space, so spaces within the path are kept.
    for (const QString &text : listing->split(u'\n', Qt::SkipEmptyParts))
        paths.append(text.section(u' ', 2));
    return paths;
}

} // namespace kestrune::test
