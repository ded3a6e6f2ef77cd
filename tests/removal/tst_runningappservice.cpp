/*
 * Checks how running instances of an application are found from its bundle path and asked to quit,
 * using real processes started from copies of system programs inside throwaway bundles. A watching
 * process table stands in for the real one and forwards to it, so that listings and requests can
 * be counted and timed; a fixed table supplies records with made-up ids. Shell children write to a
 * marker file, which shows when they are ready and whether SIGTERM reached them. Each test gets a
 * fresh folder, and the children must be ended before it is removed.
 */
#include "removal/runningappservice.h"

#include "catalogue/installedapp.h"
#include "platform/continuousclock.h"
#include "support/await.h"
#include "support/testmain.h"
#include "support/trashreader.h"
#include "support/treebuilder.h"
#include "support/unprivileged.h"

#include <csignal>
#include <memory>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace kestrune;
using platform::ContinuousClock;
using platform::RunningProcess;

namespace {

InstalledApp appAt(const QString &path)
{
    // Name and identifier are the same for every app made here, so a match can rest on the path
    // alone.
    return InstalledApp {.name = u"Tool"_s,
                         .bundleIdentifier = u"com.example.tool"_s,
                         .path = path,
                         .version = std::nullopt,
                         .icon = nullptr,
                         .bundleSizeBytes = std::nullopt};
}

QList<qint64> idsOf(const QList<RunningProcess> &processes)
{
    QList<qint64> ids;
    for (const RunningProcess &process : processes)
        ids.append(process.processId);
    return ids;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The real process table, watched: when it was listed and whom it asked to quit.
class WatchedProcessTable final : public platform::ProcessTable
{
public:
    explicit WatchedProcessTable(platform::ProcessTable &real) : m_real(real) { }
    QList<RunningProcess> processes() const override
    {
        // The time is taken before the real listing, so a listing stamped after a deadline also
        // began after it.
        listings.append(ContinuousClock::now());
        return m_real.processes();
    }
    bool terminate(const RunningProcess &process) override
    {
        terminated.append(process.processId);
        terminatedAt = ContinuousClock::now();
        return m_real.terminate(process);
    }
    bool forceQuit(const RunningProcess &process) override
    {
        forced.append(process.processId);
        return m_real.forceQuit(process);
    }
    QList<qint64> forced;
    mutable QList<ContinuousClock::time_point> listings;
    QList<qint64> terminated;
    ContinuousClock::time_point terminatedAt;

private:
    // The real table must be fetched before this one is put in its place, since instance() would
    // otherwise hand back the watcher itself.
    platform::ProcessTable &m_real;
};

// A table that lists what it is given, for states that cannot be produced on demand.
class FixedProcessTable final : public platform::ProcessTable
{
public:
    explicit FixedProcessTable(QList<RunningProcess> processes) : m_processes(std::move(processes)) { }
    QList<RunningProcess> processes() const override { return m_processes; }
    bool terminate(const RunningProcess &process) override
    {
        terminated.append(process.processId);
        // The ids are made up, so nothing is signalled; the request is noted and reported as
        // failed.
        return false;
    }
    bool forceQuit(const RunningProcess &) override { return false; }
    QList<qint64> terminated;

private:
    QList<RunningProcess> m_processes;
};

// Installs the trap, then says so; "quits" decides whether SIGTERM ends it.
QByteArray shellScript(bool quits)
{
    // With quits the trap reads echo TERM >> "$1"; exit 0, and without it the loop goes on. A
    // shell runs a trap after its current command ends, so the short sleep keeps the answer within
    // about 50 ms.
    return QByteArray("trap 'echo TERM >> \"$1\"") + (quits ? "; exit 0" : "")
        + "' TERM\necho ready >> \"$1\"\nwhile :; do sleep 0.05; done\n";
}

} // namespace

class RunningAppServiceTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_temporary;
    QString m_folder;
    std::vector<std::unique_ptr<QProcess>> m_processes;

    // A bundle whose executable is a copy of `program`.
    QString makeBundle(const QString &relative, const QString &program = u"/bin/sleep"_s)
    {
        const QString bundle = m_folder + u'/' + relative;
        const QString executable = bundle + u"/Contents/MacOS/"_s + program.section(u'/', -1);
        // The program is copied, not linked, so the process runs from a file inside the bundle:
        // /bin/sleep becomes Contents/MacOS/sleep. QFile::copy does not overwrite, so a second
        // bundle at the same place gives the empty string, which callers check.
        if (!QDir().mkpath(bundle + u"/Contents/MacOS"_s) || !QFile::copy(program, executable))
            return {};
        ::chmod(QFile::encodeName(executable).constData(), 0755);
        return bundle;
    }

    QProcess *launch(const QString &executable, const QStringList &arguments, std::function<void()> childModifier = {})
    {
        auto process = std::make_unique<QProcess>();
        if (childModifier)
            process->setChildProcessModifier(childModifier);
        process->start(executable, arguments);
        if (!process->waitForStarted(10000))
            return nullptr;
        // Kept here until cleanup ends it. The returned pointer stays valid when the vector grows,
        // as the QProcess itself does not move.
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    QProcess *launchSleep(const QString &bundle) { return launch(bundle + u"/Contents/MacOS/sleep"_s, {u"60"_s}); }

    // A copy of /bin/sh in a bundle, running a script that traps SIGTERM; waits until the trap is set.
    QProcess *launchShell(const QString &bundle, bool quits, const QString &marker)
    {
        const QString script = bundle + u"/Contents/Resources/run.sh"_s;
        QDir().mkpath(bundle + u"/Contents/Resources"_s);
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly) || file.write(shellScript(quits)) < 0)
            return nullptr;
        file.close();
        QProcess *process = launch(bundle + u"/Contents/MacOS/sh"_s, {script, marker});
        QElapsedTimer waited;
        waited.start();
        // A SIGTERM sent before the trap is set would end the shell by default, hence the wait for
        // ready. If the launch failed, the loop ends at once.
        while (process && !contentOf(marker).contains("ready") && waited.elapsed() < 10000)
            QTest::qWait(10);
        return contentOf(marker).contains("ready") ? process : nullptr;
    }

private Q_SLOTS:
    void init()
    {
        m_temporary = std::make_unique<QTemporaryDir>();
        QVERIFY(m_temporary->isValid());
        // Expected paths are built from this form, so that they can be compared with the ones the
        // process table reports.
        m_folder = test::realFolder(m_temporary->path());
    }
    // The test may force its own children; the service never does.
    void cleanup()
    {
        for (const std::unique_ptr<QProcess> &process : m_processes) {
            // The kill is needed for shells whose trap does not exit, and the processes must be
            // gone before their folder is removed.
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
        m_processes.clear();
        m_temporary.reset();
    }

    void matchesByLocation_data()
    {
        QTest::addColumn<QString>("appPath"); // relative to the test folder
        QTest::addColumn<QString>("launchedFrom");
        QTest::addColumn<bool>("found");
        QTest::newRow("plain path") << u"real/Tool.app"_s << u"real/Tool.app"_s << true;
        QTest::newRow("app through a link") << u"alias/Tool.app"_s << u"real/Tool.app"_s << true;
        QTest::newRow("app with dot-dot") << u"real/sub/../Tool.app"_s << u"real/Tool.app"_s << true;
        QTest::newRow("app with trailing slash") << u"real/Tool.app/"_s << u"real/Tool.app"_s << true;
        QTest::newRow("launched through a link") << u"real/Tool.app"_s << u"alias/Tool.app"_s << true;
        QTest::newRow("launched with dot-dot") << u"real/Tool.app"_s << u"real/sub/../Tool.app"_s << true;
        QTest::newRow("copy elsewhere") << u"copy/Tool.app"_s << u"real/Tool.app"_s << false;
        QTest::newRow("case differs") << u"real/tool.app"_s << u"real/Tool.app"_s << false;
    }
    void matchesByLocation()
    {
        QFETCH(QString, appPath);
        QFETCH(QString, launchedFrom);
        QFETCH(bool, found);
        QVERIFY(!makeBundle(u"real/Tool.app"_s).isEmpty());
        QVERIFY(!makeBundle(u"copy/Tool.app"_s).isEmpty());
        QVERIFY(QDir().mkpath(m_folder + u"/real/sub"_s));
        // alias points to the whole folder real, so alias/Tool.app and real/Tool.app are one
        // bundle. The folder real/sub made above has to exist for real/sub/.. to resolve.
        QVERIFY(QFile::link(m_folder + u"/real"_s, m_folder + u"/alias"_s));
        QProcess *process = launchSleep(m_folder + u'/' + launchedFrom);
        QVERIFY(process);
        const QList<RunningProcess> instances = RunningAppService::runningInstances(appAt(m_folder + u'/' + appPath));
        // The process also runs in the rows that expect nothing, so an empty list there means a
        // mismatch and not a missing process.
        QCOMPARE(idsOf(instances), found ? QList<qint64> {process->processId()} : QList<qint64> {});
        // Whatever spelling was used on either side, the bundle is reported by its resolved path.
        if (found)
            QCOMPARE(instances.first().bundlePath, std::optional<QString>(m_folder + u"/real/Tool.app"_s));
    }

    void notRunningReturnsAtOnce()
    {
        const QString tool = makeBundle(u"Tool.app"_s);
        // The bystander has the same bundle name in another folder and would write TERM to the
        // marker if it were asked to quit.
        const QString other = makeBundle(u"elsewhere/Tool.app"_s, u"/bin/sh"_s);
        QVERIFY(!tool.isEmpty() && !other.isEmpty());
        const QString marker = m_folder + u"/marker"_s;
        QProcess *bystander = launchShell(other, true, marker);
        QVERIFY(bystander);
        WatchedProcessTable table(platform::ProcessTable::instance());
        platform::ServiceOverride<platform::ProcessTable> watch(table);
        QVERIFY(test::await(RunningAppService::quit(appAt(tool), 8s)));
        // The first look finds nothing, so there is no request and no second look.
        QCOMPARE(table.listings.size(), 1);
        QVERIFY(table.terminated.isEmpty());
        QCOMPARE(bystander->state(), QProcess::Running);
        QVERIFY(!contentOf(marker).contains("TERM"));
    }

    void quitsOnRequest_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("sleep") << u"/bin/sleep"_s;
        QTest::newRow("shell that quits on SIGTERM") << u"/bin/sh"_s;
    }
    void quitsOnRequest()
    {
        QFETCH(QString, program);
        const QString tool = makeBundle(u"Tool.app"_s, program);
        const QString copy = makeBundle(u"copy/Tool.app"_s);
        QVERIFY(!tool.isEmpty() && !copy.isEmpty());
        const QString marker = m_folder + u"/marker"_s;
        // Of the two programs only /bin/sh ends in sh. sleep is ended by SIGTERM's default action,
        // the shell by its own trap.
        QProcess *process = program.endsWith(u"sh"_s) ? launchShell(tool, true, marker) : launchSleep(tool);
        QProcess *second
            = program.endsWith(u"sh"_s) ? launchShell(tool, true, m_folder + u"/marker2"_s) : launchSleep(tool);
        QProcess *copyProcess = launchSleep(copy);
        QVERIFY(process && second && copyProcess);
        const QList<qint64> ids {process->processId(), second->processId()};
        QCOMPARE(idsOf(RunningAppService::runningInstances(appAt(tool))), ids);

        WatchedProcessTable table(platform::ProcessTable::instance());
        platform::ServiceOverride<platform::ProcessTable> watch(table);
        QVERIFY(test::await(RunningAppService::quit(appAt(tool), 5s)));
        QCOMPARE(table.terminated, ids);
        QVERIFY(RunningAppService::runningInstances(appAt(tool)).isEmpty());
        if (program.endsWith(u"sh"_s)) {
            // The trap ran: the request was SIGTERM, which a program can answer, never SIGKILL.
            QVERIFY(process->state() == QProcess::NotRunning || process->waitForFinished(5000));
            // A trap that exits gives NormalExit; death by a signal would give CrashExit.
            QCOMPARE(process->exitStatus(), QProcess::NormalExit);
            QCOMPARE(contentOf(marker), QByteArray("ready\nTERM\n"));
        }
        // The same application in another folder is left alone.
        QCOMPARE(copyProcess->state(), QProcess::Running);
        QCOMPARE(idsOf(RunningAppService::runningInstances(appAt(copy))), QList<qint64> {copyProcess->processId()});
    }

    // The one test that waits the full eight seconds the related-files screen allows.
    void refusingAppTimesOut()
    {
        const QString tool = makeBundle(u"Tool.app"_s, u"/bin/sh"_s);
        QVERIFY(!tool.isEmpty());
        const QString marker = m_folder + u"/marker"_s;
        QProcess *process = launchShell(tool, false, marker);
        QVERIFY(process);
        WatchedProcessTable table(platform::ProcessTable::instance());
        platform::ServiceOverride<platform::ProcessTable> watch(table);
        // Counts how often the event loop gets its turn. At 100 ms a free loop gives about 80
        // ticks in eight seconds; the check below asks for more than 10, which leaves room for a
        // slow machine.
        int ticks = 0;
        QTimer uiWork;
        connect(&uiWork, &QTimer::timeout, this, [&ticks] { ++ticks; });
        uiWork.start(100ms);

        const std::chrono::milliseconds timeout = 8s;
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!test::await(RunningAppService::quit(appAt(tool), timeout)));
        QVERIFY(elapsed.elapsed() >= 8000);
        uiWork.stop();

        // Asked once, not again at each check, and the marker agrees with a single TERM.
        QCOMPARE(table.terminated, QList<qint64> {process->processId()});
        QCOMPARE(contentOf(marker), QByteArray("ready\nTERM\n"));
        QCOMPARE(process->state(), QProcess::Running);
        // The pauses gave the thread back: its timer kept firing during the wait.
        QVERIFY(ticks > 10);
        // Exactly one check once the deadline (set right after the request) had passed, and it was the last.
        const auto deadline = table.terminatedAt + timeout;
        qsizetype late = 0;
        for (const ContinuousClock::time_point listing : std::as_const(table.listings))
            late += listing >= deadline ? 1 : 0;
        QCOMPARE(late, qsizetype(1));
        QVERIFY(table.listings.last() >= deadline);
        // More than three listings show that the service kept looking during the wait, besides the
        // first look and the one at the end.
        QVERIFY(table.listings.size() > 3);
    }

    void zeroTimeoutChecksOnceMore()
    {
        const QString tool = makeBundle(u"Tool.app"_s, u"/bin/sh"_s);
        QVERIFY(!tool.isEmpty());
        QProcess *process = launchShell(tool, false, m_folder + u"/marker"_s);
        QVERIFY(process);
        WatchedProcessTable table(platform::ProcessTable::instance());
        platform::ServiceOverride<platform::ProcessTable> watch(table);
        QVERIFY(!test::await(RunningAppService::quit(appAt(tool), 0ms)));
        // One listing finds the process and the other follows the request, so a timeout of zero
        // still gives one check.
        QCOMPARE(table.listings.size(), 2);
        QCOMPARE(table.terminated.size(), 1);
    }

    void terminatedInstancesAreIgnored()
    {
        const QString tool = m_folder + u"/Tool.app"_s;
        // Two reasons for no match: the first record has the right bundle but is marked
        // terminated, the second is live but belongs to no bundle. With neither counted, quit
        // succeeds without a request.
        FixedProcessTable table({RunningProcess {4242, tool + u"/Contents/MacOS/tool"_s, tool, true, 1},
                                 RunningProcess {4243, u"/usr/bin/tool"_s, std::nullopt, false, 1}});
        platform::ServiceOverride<platform::ProcessTable> fixed(table);
        QVERIFY(RunningAppService::runningInstances(appAt(tool)).isEmpty());
        QVERIFY(test::await(RunningAppService::quit(appAt(tool), 1s)));
        QVERIFY(table.terminated.isEmpty());
    }

    void deletedExecutableStillMatches()
    {
        const QString tool = makeBundle(u"Tool.app"_s);
        QVERIFY(!tool.isEmpty());
        QProcess *process = launchSleep(tool);
        QVERIFY(process);
        // A running process keeps its removed executable. Linux then adds "(deleted)" to the link
        // target in /proc, and the reported path must come without it.
        QVERIFY(QFile::remove(tool + u"/Contents/MacOS/sleep"_s));
        const QList<RunningProcess> instances = RunningAppService::runningInstances(appAt(tool));
        QCOMPARE(idsOf(instances), QList<qint64> {process->processId()});
        QCOMPARE(instances.first().executablePath, tool + u"/Contents/MacOS/sleep"_s);
    }

    void zombiesAreTerminated()
    {
        // The child stays a zombie until waitpid collects it, so the table is read first. _exit
        // leaves the parent's buffers and exit handlers alone.
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        QVERIFY(child > 0);
        bool reported = false;
        QElapsedTimer waited;
        waited.start();
        while (!reported && waited.elapsed() < 10000) {
            for (const RunningProcess &process : platform::ProcessTable::instance().processes()) {
                if (process.processId == child && process.isTerminated)
                    reported = true;
            }
            if (!reported)
                QTest::qWait(10);
        }
        // Collected before the result is checked, so a zombie that was not reported is not left
        // behind.
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(reported);
    }

    void otherUsersAreNotListed()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to start a process of another user");
        const QString tool = makeBundle(u"Tool.app"_s);
        QVERIFY(!tool.isEmpty());
        // The child starts the copy as another user, who must be able to pass through the
        // temporary folder.
        QVERIFY(test::makeTraversableForEveryone(m_folder));
        const uid_t uid = uid_t(test::unprivilegedUserId());
        const gid_t gid = gid_t(test::unprivilegedGroupId());
        QProcess *foreign = launch(tool + u"/Contents/MacOS/sleep"_s, {u"60"_s}, [uid, gid] {
            // Groups go first, because after setuid the process may no longer change them. If a
            // step fails, the child ends instead of running on as root.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(126);
        });
        QVERIFY(foreign);
        QVERIFY(RunningAppService::runningInstances(appAt(tool)).isEmpty());
        QVERIFY(test::await(RunningAppService::quit(appAt(tool), 1s)));
        QCOMPARE(foreign->state(), QProcess::Running);
    }

    // A record whose process id now belongs to a later process is not signalled.
    void terminateChecksIdentity()
    {
        const QString tool = makeBundle(u"Tool.app"_s);
        QVERIFY(!tool.isEmpty());
        QProcess *process = launchSleep(tool);
        QVERIFY(process);
        QList<RunningProcess> instances = RunningAppService::runningInstances(appAt(tool));
        QCOMPARE(instances.size(), 1);
        RunningProcess stale = instances.first();
        // Same id, but a start time one off, which is what a reused id looks like. Identity is id
        // and start time together.
        stale.startTime += 1;
        QVERIFY(!platform::ProcessTable::instance().terminate(stale));
        // To kill, id 0 means the caller's whole process group, so this record has to be turned
        // down.
        QVERIFY(!platform::ProcessTable::instance().terminate(RunningProcess {0, {}, {}, false, 0}));
        QVERIFY(!process->waitForFinished(300));
        QVERIFY(platform::ProcessTable::instance().terminate(instances.first()));
        QVERIFY(process->waitForFinished(5000));
        QCOMPARE(process->exitStatus(), QProcess::CrashExit);
    }
};

KESTRUNE_TEST_MAIN(RunningAppServiceTest)

#include "tst_runningappservice.moc"
