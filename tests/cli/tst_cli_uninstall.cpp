/*
 * Runs the uninstall command on made-up Mac trees and checks what it moves to the Trash, what it
 * leaves and what it reports. MacTree builds one application with its leftovers, a home with its
 * own Trash and a launchctl script that logs its calls. The tests compare three views of a run:
 * the tool's JSON, the Trash as trash-list and the folder itself show it, and the launchctl log.
 * Where nothing may change, a snapshot of all file contents is taken before the run and compared
 * afterwards. The real uninstall is checked against the plan that a dry run gave for the same
 * tree.
 */
#include "support/clirunner.h"
#include "support/testmain.h"
#include "support/trashreader.h"
#include "support/treebuilder.h"
#include "support/unprivileged.h"

#include <csignal>

#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// Shared by the launchctl script, which fails for this label, and by the test row that gives the
// label to the system's agent.
const QString failingLabel = u"com.example.failing"_s;

// Every file under a location with its content, by path relative to it ("" for a plain file).
using Snapshot = QMap<QString, QByteArray>;

// Holds plain files only, so an empty folder leaves no trace in it, and a path that does not exist
// gives an empty map. The path must not end with a slash, because one character is cut off after
// it.
Snapshot snapshot(const QString &path)
{
    Snapshot files;
    const QFileInfo info(path);
    // A plain file gets the empty key, so its snapshot stays equal when the Trash stores the file
    // under another name.
    if (info.isFile()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(QString(), file.readAll());
        return files;
    }
    // Hidden files have to be asked for. Links to folders are not followed, so the walk stays
    // within the location.
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile content(file);
        if (content.open(QIODevice::ReadOnly))
            files.insert(file.mid(path.size() + 1), content.readAll());
    }
    return files;
}

// A Mac-layout tree with one application and what it left behind, its own HOME with a real Trash,
// and a stand-in launch control tool that records its calls.
class MacTree final
{
public:
    // The label of the system's agent is the one thing a test can vary; its file name stays the
    // same. With failingLabel the launchctl script refuses to unload that agent.
    explicit MacTree(const QString &systemAgentLabel = u"com.example.app.updater"_s)
        : m_folder(QDir::tempPath() + u"/kestrune-cli-uninstall-XXXXXX"_s)
        , root(m_folder.path() + u"/root"_s)
        , home(m_folder.path() + u"/home"_s)
        , launchctlLog(m_folder.path() + u"/launchctl.log"_s)
        , bundle(root.path(u"Applications/Example.app"_s))
    {
        root.makeBundle(u"Applications/Example.app"_s,
                        {{u"CFBundleIdentifier"_s, u"com.example.app"_s},
                         {u"CFBundleName"_s, u"Example"_s},
                         {u"CFBundleShortVersionString"_s, u"2.1"_s}});
        root.makeFolder(u"Applications/Example.app/Contents/MacOS"_s);
        // A real program in the bundle lets startApplication run something whose executable lies
        // inside the bundle. QFile::copy takes the permissions along, so the copy can be executed.
        QFile::copy(u"/bin/sleep"_s, executable());
        root.writeFile(u"Applications/Example.app/Contents/Resources/data.bin"_s, "bundle data");

        home.writeFile(u"Library/Caches/com.example.app/cache.db"_s, "cached rows");
        // A second file in a subfolder, so that the content check shows the folder arriving whole.
        home.writeFile(u"Library/Caches/com.example.app/nested/blob"_s, "nested blob");
        home.writeFile(u"Library/Preferences/com.example.app.plist"_s, "preferences");
        home.writePlist(u"Library/LaunchAgents/com.example.app.helper.plist"_s,
                        QVariantMap {{u"Label"_s, u"com.example.app.helper"_s}, {u"Program"_s, executable()}});
        root.writePlist(u"Library/LaunchAgents/com.example.app.updater.plist"_s,
                        QVariantMap {{u"Label"_s, systemAgentLabel}, {u"Program"_s, executable()}});
        // Has the same folder name as the cache in the home, so the two meet in one Trash and
        // cannot both keep that name there.
        root.writeFile(u"Library/Caches/com.example.app/system.cache"_s, "system cache");
        // Someone else's data stays.
        home.writeFile(u"Library/Caches/com.other.tool/keep"_s, "not ours");

        // The script appends its arguments to the log as one line per call. For the call bootout
        // gui/1000/com.example.failing the second argument ends in /com.example.failing, so it
        // writes an error and exits with 3. Other calls succeed but print a line on standard
        // output, which must not end up in the tool's JSON.
        const QString tool = u"#!/bin/sh\n"
                             "printf '%s\\n' \"$*\" >> '%1'\n"
                             "case \"$2\" in */%2) echo 'Boot-out failed: 3: No such process' >&2; exit 3;; esac\n"
                             "echo 'launchctl says hello on stdout'\n"
                             "exit 0\n"_s.arg(launchctlLog, failingLabel);
        root.writeFile(u"bin/launchctl"_s, tool.toUtf8());
        root.setMode(u"bin/launchctl"_s, 0755);
    }

    QString executable() const { return bundle + u"/Contents/MacOS/Example"_s; }

    // XDG_DATA_HOME decides where the home Trash lies, so it is the folder that trashFolder()
    // names. trash-list is given the same environment and therefore reads the same Trash as the
    // tool fills.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = test::cliEnvironment(root.root(), home.root());
        environment.insert(u"XDG_DATA_HOME"_s, home.path(u".local/share"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, home.path(u".config"_s));
        environment.insert(u"XDG_CACHE_HOME"_s, home.path(u".cache"_s));
        return environment;
    }

    test::CliRun run(const QStringList &arguments) const
    {
        return test::runCli(QStringList {u"uninstall"_s} + arguments, environment());
    }

    // The paths of this tree that trash-list shows. trash-list also lists the Trash of every other
    // volume, where tests running beside this one may have left items of their own.
    QStringList trashedPaths() const
    {
        // If trash-list fails, the returned text makes both kinds of check fail: the list is not
        // empty, and it equals no list of paths.
        const std::optional<QString> listing = test::trashList(environment());
        if (!listing)
            return {u"trash-list could not be run"_s};
        QStringList paths;
        for (const QString &line : listing->split(u'\n', Qt::SkipEmptyParts)) {
            // A line reads DATE TIME PATH. Everything from the third field on is the path, so
            // spaces within the path are kept.
            const QString path = line.section(u' ', 2);
            // The slash keeps out a folder whose name merely begins like this one.
            if (path.startsWith(m_folder.path() + u'/'))
                paths.append(path);
        }
        paths.sort();
        return paths;
    }

    QString trashFolder() const { return home.path(u".local/share/Trash"_s); }

    // The script creates the log on its first call, so no log means no calls. The order is kept,
    // because one test checks which agent is unloaded first.
    QStringList launchctlCalls() const
    {
        QFile log(launchctlLog);
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList calls = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // Replaces the number of the current user, so gui/1000/ becomes gui/UID/ and the expected
        // lines are the same for any user.
        for (QString &call : calls)
            call.replace(u"gui/%1/"_s.arg(::getuid()), u"gui/UID/"_s);
        return calls;
    }

    // Every file of the tree with its content, to show that a refusal changed nothing.
    Snapshot everything() const
    {
        Snapshot all;
        const Snapshot rootFiles = snapshot(root.root());
        for (auto it = rootFiles.begin(); it != rootFiles.end(); ++it)
            all.insert(u"root/"_s + it.key(), it.value());
        // Only Library is taken from the home. The Trash, settings and caches that the tool may
        // write lie beside it and are not part of the comparison; the launchctl log lies outside
        // both trees.
        const Snapshot homeFiles = snapshot(home.path(u"Library"_s));
        for (auto it = homeFiles.begin(); it != homeFiles.end(); ++it)
            all.insert(u"home/"_s + it.key(), it.value());
        return all;
    }

    // The tree owns the returned process, so a caller must not delete it nor use it after the tree
    // is gone.
    QProcess *startApplication(bool ignoreTerminate = false)
    {
        auto *process = new QProcess;
        if (ignoreTerminate) {
            // An ignored signal stays ignored across exec: an application that will not quit.
            process->setChildProcessModifier([] { ::signal(SIGTERM, SIG_IGN); });
        }
        // The program is a copy of sleep. It runs for a minute, longer than the uninstall should
        // need, and ends by itself if a test dies. Waiting for the start makes sure that it is
        // running before the tool looks for it.
        process->start(executable(), {u"60"_s});
        process->waitForStarted();
        m_applications.emplace_back(process);
        return process;
    }

    ~MacTree()
    {
        // kill() sends SIGKILL, which also ends an application that ignores SIGTERM. Waiting for
        // the end comes before the members are destroyed, so the program is gone when its folder
        // is removed.
        for (const auto &process : m_applications) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

private:
    // Has to stay declared above root, home, launchctlLog and bundle: they are initialised from
    // its path, and members are initialised in the order of declaration whatever the constructor's
    // list says. It is also destroyed after them.
    QTemporaryDir m_folder;

public:
    test::TreeBuilder root;
    test::TreeBuilder home;
    QString launchctlLog;
    QString bundle;

private:
    std::vector<std::unique_ptr<QProcess>> m_applications;
};

// The items that the uninstall moves (or would move): the ticked readable ones.
QStringList itemPaths(const QJsonObject &document)
{
    QStringList paths;
    for (const QJsonValue &value : document.value(u"items"_s).toArray()) {
        const QJsonObject item = value.toObject();
        if (item.value(u"isSelected"_s).toBool() && !item.value(u"isAccessRestricted"_s).toBool())
            paths.append(item.value(u"path"_s).toString());
    }
    return paths;
}

// "path outcome: error" for the bundle and every item, sorted; paths relative to the tree.
QStringList outcomes(const QJsonObject &document, const QString &base)
{
    QStringList lines;
    QJsonArray entries = document.value(u"items"_s).toArray();
    // Puts the bundle in the same list as its items, so one comparison covers both.
    entries.prepend(document.value(u"app"_s));
    for (const QJsonValue &value : std::as_const(entries)) {
        const QJsonObject entry = value.toObject();
        // The base is the folder that holds both trees, so a line reads for example
        // /root/Applications/Example.app moved. A missing outcome shows up as (none).
        QString line = entry.value(u"path"_s).toString().mid(base.size()) + u' '
            + entry.value(u"outcome"_s).toString(u"(none)"_s);
        // An absent key is undefined and not null, so it lands in the last branch as well: each
        // entry must carry an error that is text or an explicit null.
        const QJsonValue error = entry.value(u"error"_s);
        if (error.isString())
            line += u": "_s + error.toString();
        else if (!error.isNull())
            line += u": (not text nor null)"_s;
        lines.append(line);
    }
    lines.sort();
    return lines;
}

// Output with anything before or after the document does not parse. The warning then shows it, and
// the empty object returned makes the caller's own checks fail.
QJsonObject parsed(const QByteArray &output)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(output, &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("not one JSON document: %s\n%s", qPrintable(error.errorString()), output.constData());
    return document.object();
}

} // namespace

// Each test below builds a MacTree of its own, or one for each data row, so a test that moves
// things does not disturb the others.
class TestCliUninstall final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void dryRunMovesNothing();
    void uninstallMovesTheBundleAndTickedItems_data();
    void uninstallMovesTheBundleAndTickedItems();
    void refusals_data();
    void refusals();
    void outcomesSayWhatBecameOfEachItem_data();
    void outcomesSayWhatBecameOfEachItem();
    void quitEndsTheRunningApplicationFirst();
    void anApplicationThatWillNotQuitIsLeftAlone();
    void questionOnATerminal_data();
    void questionOnATerminal();
};

// When a check in here fails, Qt Test runs none of the other tests, so a missing tool gives one
// clear message and not a series of odd failures.
void TestCliUninstall::initTestCase()
{
    QVERIFY2(QFileInfo(test::cliPath()).isExecutable(), "kestrune-cli is not built");
    QVERIFY2(test::trashList().has_value(), "trash-list (Debian's trash-cli) is missing");
}

void TestCliUninstall::dryRunMovesNothing()
{
    MacTree tree;
    const Snapshot before = tree.everything();
    const test::CliRun result = tree.run({tree.bundle, u"--dry-run"_s, u"--json"_s});
    QCOMPARE(result.exitCode, 0);
    const QJsonObject document = parsed(result.output);
    QCOMPARE(document.value(u"dryRun"_s), QJsonValue(true));
    // The key must be there with an explicit null; an absent key would not pass.
    QVERIFY(document.value(u"summary"_s).isNull());
    QCOMPARE(document.value(u"app"_s).toObject().value(u"path"_s).toString(), tree.bundle);
    QCOMPARE(document.value(u"app"_s).toObject().value(u"version"_s).toString(), u"2.1"_s);
    QVERIFY(document.value(u"app"_s).toObject().value(u"bundleSizeBytes"_s).toInteger() > 0);

    const QStringList items = itemPaths(document);
    QVERIFY2(items.contains(tree.home.path(u"Library/Caches/com.example.app"_s)), qPrintable(items.join(u'\n')));
    QVERIFY(items.contains(tree.home.path(u"Library/Preferences/com.example.app.plist"_s)));
    QVERIFY(items.contains(tree.home.path(u"Library/LaunchAgents/com.example.app.helper.plist"_s)));
    QVERIFY(items.contains(tree.root.path(u"Library/LaunchAgents/com.example.app.updater.plist"_s)));
    // The plain tree holds no loose matches, so there is nothing that would be listed without a
    // tick.
    for (const QJsonValue &item : document.value(u"items"_s).toArray())
        QCOMPARE(item.toObject().value(u"isSelected"_s), QJsonValue(true));

    // Three ways to show that nothing happened: the files are the same, the Trash is empty and no
    // agent was unloaded.
    QCOMPARE(tree.everything(), before);
    QVERIFY(tree.trashedPaths().isEmpty());
    QVERIFY(tree.launchctlCalls().isEmpty());

    // The plain form names the same items and says that it moved nothing.
    const test::CliRun text = tree.run({tree.bundle, u"--dry-run"_s});
    QCOMPARE(text.exitCode, 0);
    QVERIFY(text.output.contains("Dry run"));
    QVERIFY(text.output.contains(tree.home.path(u"Library/Caches/com.example.app"_s).toUtf8()));
    QCOMPARE(tree.everything(), before);
}

// An agent that cannot be unloaded does not stop the move: both rows expect the same files in the
// Trash, and the second differs in the exit code and the failure count.
void TestCliUninstall::uninstallMovesTheBundleAndTickedItems_data()
{
    QTest::addColumn<QString>("systemAgentLabel");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("bootoutFailures");

    QTest::newRow("every agent unloads") << u"com.example.app.updater"_s << 0 << 0;
    QTest::newRow("one agent fails to unload") << failingLabel << 1 << 1;
}

void TestCliUninstall::uninstallMovesTheBundleAndTickedItems()
{
    QFETCH(QString, systemAgentLabel);
    QFETCH(int, exitCode);
    QFETCH(int, bootoutFailures);

    MacTree tree(systemAgentLabel);
    // The dry run gives the list that the real run is held to. It has to come first, as the items
    // are gone from their places afterwards.
    const QJsonObject plan = parsed(tree.run({tree.bundle, u"--dry-run"_s, u"--json"_s}).output);
    const QStringList planned = itemPaths(plan);
    QVERIFY(!planned.isEmpty());
    // The contents are read before the move and stored under the original paths, which is also
    // what the Trash records for its entries.
    QMap<QString, Snapshot> contents;
    contents.insert(tree.bundle, snapshot(tree.bundle));
    for (const QString &path : planned)
        contents.insert(path, snapshot(path));

    const test::CliRun result = tree.run({tree.bundle, u"--yes"_s, u"--json"_s});
    QCOMPARE(result.exitCode, exitCode);
    // The launch control tool's chatter goes elsewhere: stdout is one JSON document.
    const QJsonObject document = parsed(result.output);
    QVERIFY(!document.isEmpty());
    QCOMPARE(document.value(u"dryRun"_s), QJsonValue(false));
    // The real run must report the same items as the dry run, in the same order.
    QCOMPARE(itemPaths(document), planned);
    const QJsonObject summary = document.value(u"summary"_s).toObject();
    // The summary counts the bundle too, hence one more than the items.
    QCOMPARE(summary.value(u"succeeded"_s).toInt(), int(planned.size()) + 1);
    QCOMPARE(summary.value(u"failed"_s).toInt(), 0);
    QCOMPARE(summary.value(u"appRemoved"_s), QJsonValue(true));
    QCOMPARE(summary.value(u"launchAgentBootoutFailures"_s).toInt(), bootoutFailures);
    // Every item and the bundle moved, and none has an error.
    const QString base = QFileInfo(tree.root.root()).path();
    QStringList everyOutcome = outcomes(document, base);
    // The expected lines end after the word moved, so an entry that carries an error text does not
    // match.
    QStringList allMoved {tree.bundle.mid(base.size()) + u" moved"_s};
    for (const QString &path : planned)
        allMoved.append(path.mid(base.size()) + u" moved"_s);
    allMoved.sort();
    QCOMPARE(everyOutcome, allMoved);

    // The user's agent is unloaded among the plain items, the system's before the authorised batch.
    QCOMPARE(tree.launchctlCalls(),
             (QStringList {u"bootout gui/UID/com.example.app.helper"_s, u"bootout gui/UID/"_s + systemAgentLabel}));

    // trash-list shows every moved item under its original path; each is gone from there and
    // arrived in the Trash with its content.
    QStringList expected = planned;
    expected.append(tree.bundle);
    expected.sort();
    QCOMPARE(tree.trashedPaths(), expected);
    // Entries are matched by their recorded path and not by their name: the caches of the home and
    // of the system are both called com.example.app, so one must have another name in the Trash.
    const QList<test::TrashEntry> entries = test::trashEntries(tree.trashFolder());
    QCOMPARE(entries.size(), expected.size());
    for (const test::TrashEntry &entry : entries) {
        QVERIFY2(!QFileInfo::exists(entry.recordedPath), qPrintable(entry.recordedPath));
        // An entry with an unknown recorded path is compared with an empty snapshot, so it fails
        // if it has any content.
        QCOMPARE(snapshot(tree.trashFolder() + u"/files/"_s + entry.name), contents.value(entry.recordedPath));
    }
    QVERIFY(QFileInfo::exists(tree.home.path(u"Library/Caches/com.other.tool/keep"_s)));
}

void TestCliUninstall::refusals_data()
{
    QTest::addColumn<QStringList>("arguments"); // "BUNDLE" stands for the application's bundle
    // Names what the test adds to the tree before the run; an empty text adds nothing.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QByteArray>("message");

    // ROOT in the arguments below stands for the root tree, as BUNDLE does for the application.
    // The messages are fragments that must occur in the error text, not complete lines.
    QTest::newRow("running without --quit")
        << QStringList {u"BUNDLE"_s, u"--yes"_s} << u"running"_s << QByteArray("is running");
    // Without a terminal there is nobody to ask, so the tool must name --yes instead of waiting or
    // going ahead.
    QTest::newRow("no terminal and no --yes") << QStringList {u"BUNDLE"_s} << QString() << QByteArray("--yes");
    QTest::newRow("no terminal and no --yes, as JSON")
        << QStringList {u"BUNDLE"_s, u"--json"_s} << QString() << QByteArray("--yes");
    QTest::newRow("no bundle") << QStringList {u"--yes"_s} << QString() << QByteArray("BUNDLE");
    QTest::newRow("two bundles") << QStringList {u"BUNDLE"_s, u"BUNDLE"_s, u"--yes"_s} << QString()
                                 << QByteArray("BUNDLE");
    QTest::newRow("an unknown option") << QStringList {u"BUNDLE"_s, u"--force"_s} << QString() << QByteArray("--force");
    QTest::newRow("a folder that is not a bundle")
        << QStringList {u"ROOT/Applications"_s, u"--yes"_s} << QString() << QByteArray("not an application bundle");
    QTest::newRow("a file named like a bundle") << QStringList {u"ROOT/Applications/Fake.app"_s, u"--yes"_s}
                                                << u"file"_s << QByteArray("not an application bundle");
    QTest::newRow("a link to a bundle") << QStringList {u"ROOT/Applications/Link.app"_s, u"--yes"_s} << u"link"_s
                                        << QByteArray("not an application bundle");
    QTest::newRow("a bundle that is not there") << QStringList {u"ROOT/Applications/Gone.app"_s, u"--yes"_s}
                                                << QString() << QByteArray("not an application bundle");
    QTest::newRow("a bundle of the system") << QStringList {u"ROOT/System/Applications/Example.app"_s, u"--yes"_s}
                                            << u"system"_s << QByteArray("may not be removed");
    // This row and the two after it reach the same protected bundle by other spellings, so the
    // path has to be resolved before the tool decides whether the bundle may be removed.
    QTest::newRow("a bundle of the system reached through ..")
        << QStringList {u"ROOT/Applications/../System/Applications/Example.app"_s, u"--yes"_s} << u"system"_s
        << QByteArray("may not be removed");
    QTest::newRow("a bundle of the system named with a doubled slash")
        << QStringList {u"ROOT//System/Applications/Example.app"_s, u"--yes"_s} << u"system"_s
        << QByteArray("may not be removed");
    QTest::newRow("a bundle of the system reached through a linked folder")
        << QStringList {u"ROOT/Applications/Linked/Example.app"_s, u"--yes"_s} << u"system"_s
        << QByteArray("may not be removed");
}

void TestCliUninstall::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, setup);
    QFETCH(QByteArray, message);

    MacTree tree;
    // QVERIFY expands to a single do-while statement, so it can stand without braces between if
    // and else.
    if (setup == u"running"_s)
        tree.startApplication();
    else if (setup == u"file"_s)
        QVERIFY(tree.root.writeFile(u"Applications/Fake.app"_s, "not a folder"));
    else if (setup == u"link"_s)
        QVERIFY(tree.root.symlink(u"Applications/Link.app"_s, tree.bundle));
    else if (setup == u"system"_s) {
        QVERIFY(tree.root.makeBundle(u"System/Applications/Example.app"_s,
                                     {{u"CFBundleIdentifier"_s, u"com.example.app"_s}}));
        // The target is relative to the folder of the link, so Applications/Linked leads to
        // System/Applications in the same tree.
        QVERIFY(tree.root.symlink(u"Applications/Linked"_s, u"../System/Applications"_s));
    }
    // The replacement is case-sensitive, so the lower-case root within the inserted bundle path is
    // not replaced a second time.
    for (QString &argument : arguments) {
        argument.replace(u"BUNDLE"_s, tree.bundle);
        argument.replace(u"ROOT"_s, tree.root.root());
    }
    // Taken after the setup, so only changes made by the tool count.
    const Snapshot before = tree.everything();

    const test::CliRun result = tree.run(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.errors.contains(message), result.errors.constData());
    // Holds for the row with --json as well: a refusal prints no document.
    QVERIFY(result.output.isEmpty());
    QCOMPARE(tree.everything(), before);
    QVERIFY(tree.trashedPaths().isEmpty());
    QVERIFY(tree.launchctlCalls().isEmpty());
}

void TestCliUninstall::outcomesSayWhatBecameOfEachItem_data()
{
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("expected");

    // An unticked loose match, an item the user cannot read, and system items the user may not
    // move with no authorisation helper installed. Errors naming pkexec read "<no pkexec>".
    const QString unreadable = u": It was left in place because it can\u2019t be read without Full Disk Access."_s;
    // Sorted by character code as outcomes() sorts its lines, so Example comes before
    // com.example.app. The item that cannot be read is already reported as skipped here, and that
    // does not change the exit code.
    QTest::newRow("dry run") << true << 0
                             << QStringList {u"/home/Library/Caches/Example notSelected"_s,
                                             u"/home/Library/Caches/com.example.app dryRun"_s,
                                             u"/home/Library/Containers/com.example.app skipped"_s + unreadable,
                                             u"/home/Library/LaunchAgents/com.example.app.helper.plist dryRun"_s,
                                             u"/home/Library/Preferences/com.example.app.plist dryRun"_s,
                                             u"/root/Applications/Example.app dryRun"_s,
                                             u"/root/Library/Caches/com.example.app dryRun"_s,
                                             u"/root/Library/LaunchAgents/com.example.app.updater.plist dryRun"_s};
    // The two items under the system's Library fail, which gives exit code 1, while the bundle and
    // the user's own items are moved all the same.
    QTest::newRow("uninstall") << false << 1
                               << QStringList {u"/home/Library/Caches/Example notSelected"_s,
                                               u"/home/Library/Caches/com.example.app moved"_s,
                                               u"/home/Library/Containers/com.example.app skipped"_s + unreadable,
                                               u"/home/Library/LaunchAgents/com.example.app.helper.plist moved"_s,
                                               u"/home/Library/Preferences/com.example.app.plist moved"_s,
                                               u"/root/Applications/Example.app moved"_s,
                                               u"/root/Library/Caches/com.example.app failed: <no pkexec>"_s,
                                               u"/root/Library/LaunchAgents/com.example.app.updater.plist failed: "
                                               "<no pkexec>"_s};
}

void TestCliUninstall::outcomesSayWhatBecameOfEachItem()
{
    QFETCH(bool, dryRun);
    QFETCH(int, exitCode);
    QFETCH(QStringList, expected);
    // Changing the owner of files and starting a program as another user both need root.
    if (::geteuid() != 0)
        QSKIP("needs root to hand the tree to an ordinary user and keep /Library from it");

    // One run with --json, one without, each on a tree of its own run by the user "nobody".
    for (const bool json : {true, false}) {
        MacTree tree;
        const QString base = QFileInfo(tree.root.root()).path();
        // Carries the application's name and not its identifier, which makes it the loose match
        // that is listed without a tick.
        QVERIFY(tree.home.makeFolder(u"Library/Caches/Example"_s));
        QVERIFY(tree.home.makeFolder(u"Library/Containers/com.example.app"_s));
        QVERIFY(tree.home.makeFolder(u".local/share"_s));
        QVERIFY(test::TreeBuilder(base).makeFolder(u"nothing"_s)); // a PATH without pkexec
        // Walks the tree with a list of folders still to visit and hands over every entry it
        // meets. lchown changes a link itself and not the file it points to.
        QStringList pending {base};
        while (!pending.isEmpty()) {
            const QString current = pending.takeLast();
            QVERIFY(::lchown(QFile::encodeName(current).constData(), test::unprivilegedUserId(),
                             test::unprivilegedGroupId())
                    == 0);
            // isDir() is also true for a link to a folder, so links are excluded to keep the walk
            // inside the tree.
            if (QFileInfo(current).isDir() && !QFileInfo(current).isSymLink()) {
                for (const QString &name :
                     QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                    pending.append(current + u'/' + name);
            }
        }
        // Moving an entry needs write access to the folder it lies in. With these three folders
        // back in root's hands the user cannot move what is inside, even though the entries
        // themselves belong to the user. Applications is left out, so the bundle can still be
        // moved. This has to follow the walk, which would undo it.
        for (const QString &folder : {u"Library"_s, u"Library/Caches"_s, u"Library/LaunchAgents"_s})
            QVERIFY(::lchown(QFile::encodeName(tree.root.path(folder)).constData(), 0, 0) == 0);
        // Without the execute bit the names in the folder can be listed but the entries cannot be
        // opened, so the tool sees the container and cannot read it.
        QVERIFY(tree.home.setMode(u"Library/Containers"_s, 0644));

        QStringList arguments {u"uninstall"_s, tree.bundle, u"--yes"_s};
        if (dryRun)
            arguments.append(u"--dry-run"_s);
        if (json)
            arguments.append(u"--json"_s);
        QProcessEnvironment environment = tree.environment();
        // The one folder on the path is empty, so pkexec cannot be found even on a machine that
        // has it.
        environment.insert(u"PATH"_s, base + u"/nothing"_s);
        QProcess cli;
        cli.setProcessEnvironment(environment);
        test::runAsUnprivilegedUser(cli);
        cli.start(test::cliPath(), arguments);
        // Closes the tool's input, so it would read an end of file and not wait for an answer.
        cli.closeWriteChannel();
        QVERIFY(cli.waitForFinished(60000));
        const QByteArray output = cli.readAllStandardOutput();
        QVERIFY2(cli.exitCode() == exitCode, cli.readAllStandardError().constData());
        QVERIFY(tree.home.setMode(u"Library/Containers"_s, 0755));

        if (json) {
            QStringList lines = outcomes(parsed(output), base);
            // Errors that mention pkexec are cut to a fixed mark, so the test does not depend on
            // their wording. A line ending in failed: some text with pkexec becomes failed: <no
            // pkexec>.
            for (QString &line : lines) {
                if (line.contains(u"pkexec"_s))
                    line = line.left(line.indexOf(u": "_s)) + u": <no pkexec>"_s;
            }
            QCOMPARE(lines, expected);
            continue;
        }
        // The table form gives every reason, each on its own line after the item's path.
        const QStringList printed = QString::fromUtf8(output).split(u'\n');
        for (const QString &line : expected) {
            // Lines without a reason are not looked for in the table.
            const qsizetype reason = line.indexOf(u": "_s);
            if (reason < 0)
                continue;
            // The path is taken up to the first space, so paths in the expected list must not
            // contain spaces.
            const QString path = base + line.left(line.indexOf(u' '));
            const QString error = line.mid(reason + 2);
            bool found = false;
            for (const QString &row : printed) {
                // The colon after the path keeps a longer path with the same beginning from
                // matching. If several rows begin this way, the last one decides.
                if (row.startsWith(u"  "_s + path + u": "_s))
                    found = error == u"<no pkexec>"_s ? row.contains(u"pkexec"_s) : row.endsWith(error);
            }
            QVERIFY2(found, qPrintable(line + u"\n"_s + QString::fromUtf8(output)));
        }
    }
}

void TestCliUninstall::quitEndsTheRunningApplicationFirst()
{
    MacTree tree;
    QProcess *application = tree.startApplication();
    const test::CliRun result = tree.run({tree.bundle, u"--yes"_s, u"--quit"_s, u"--json"_s});
    QCOMPARE(result.exitCode, 0);
    // Gives the process up to five seconds to end and lets QProcess take note of it, which the
    // exit status below relies on.
    QVERIFY(application->waitForFinished(5000));
    QCOMPARE(application->exitStatus(), QProcess::CrashExit); // ended by the polite SIGTERM
    const QJsonObject summary = parsed(result.output).value(u"summary"_s).toObject();
    QCOMPARE(summary.value(u"appRemoved"_s), QJsonValue(true));
    QVERIFY(tree.trashedPaths().contains(tree.bundle));
}

void TestCliUninstall::anApplicationThatWillNotQuitIsLeftAlone()
{
    MacTree tree;
    // Started with SIGTERM ignored, so a polite request to quit has no effect on it.
    QProcess *application = tree.startApplication(true);
    const Snapshot before = tree.everything();
    const test::CliRun result = tree.run({tree.bundle, u"--yes"_s, u"--quit"_s});
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.errors.contains("did not quit"), result.errors.constData());
    // The application must still be running: the tool gives up and does not kill it by force. The
    // checks below show that it gave up before touching a file or an agent.
    QCOMPARE(application->state(), QProcess::Running);
    QCOMPARE(tree.everything(), before);
    QVERIFY(tree.trashedPaths().isEmpty());
    QVERIFY(tree.launchctlCalls().isEmpty());
}

void TestCliUninstall::questionOnATerminal_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("moved");

    QTest::newRow("yes") << QByteArray("y\n") << 0 << true;
    QTest::newRow("no") << QByteArray("n\n") << 2 << false;
    // An empty answer counts as no, as the capital N in the question says. A declined question
    // gives exit code 2, like the other refusals.
    QTest::newRow("just return") << QByteArray("\n") << 2 << false;
}

void TestCliUninstall::questionOnATerminal()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, exitCode);
    QFETCH(bool, moved);

    MacTree tree;
    // The question counts the bundle as well. This tree has five items to move, so the text must
    // say 6 items.
    const int items = int(itemPaths(parsed(tree.run({tree.bundle, u"--dry-run"_s, u"--json"_s}).output)).size()) + 1;
    // script(1) gives the command a terminal and passes our input on to it.
    const QString command = u"'%1' uninstall '%2'"_s.arg(test::cliPath(), tree.bundle);
    QProcess terminal;
    QProcessEnvironment environment = tree.environment();
    // script runs the command through the shell named in SHELL, so a fixed one keeps the quoting
    // of the command valid whatever shell the developer uses.
    environment.insert(u"SHELL"_s, u"/bin/sh"_s);
    terminal.setProcessEnvironment(environment);
    // The option -q leaves out script's own messages, -e passes on the exit code of the command,
    // which is checked below, and /dev/null takes the recording.
    terminal.start(u"script"_s, {u"-q"_s, u"-e"_s, u"-c"_s, command, u"/dev/null"_s});
    QVERIFY(terminal.waitForStarted());
    QByteArray shown;
    const QByteArray question = u"Move these %1 items to the Trash? [y/N]"_s.arg(items).toUtf8();
    // Each try adds what has arrived since the last one, so the question is found even if it comes
    // in pieces. The answer is not written until the question is there.
    QTRY_VERIFY_WITH_TIMEOUT((shown += terminal.readAllStandardOutput()).contains(question), 30000);
    // The bundle's path has to be on the screen before the user is asked to agree.
    QVERIFY(shown.contains(tree.bundle.toUtf8()));
    terminal.write(answer);
    QVERIFY(terminal.waitForFinished(30000));
    QCOMPARE(terminal.exitCode(), exitCode);
    QCOMPARE(tree.trashedPaths().contains(tree.bundle), moved);
    // The bundle is either in the Trash or in its place, so the two checks expect opposite values.
    QCOMPARE(QFileInfo::exists(tree.bundle), !moved);
}

KESTRUNE_TEST_MAIN(TestCliUninstall)
#include "tst_cli_uninstall.moc"
