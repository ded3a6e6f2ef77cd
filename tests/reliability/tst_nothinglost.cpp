// Nothing is lost: complete uninstalls and leftovers clean-ups over generated sample Macs move
// every item they take into the Trash, byte for byte as it was and recorded under its own path, so
// that Debian's trash-cli lists it and puts it back; nothing unticked or unreadable moves; and an
// uninstall that fails part-way (the Trash becomes unwritable, an item vanishes) leaves every item
// either where it was or in the Trash. The uninstalls run as a user without rights, so that refused
// permissions bite even when the tests run as root.

#include "macrun.h"
#include "trashcheck.h"
#include "treesnapshot.h"

#include "orphans/orphanviewmodel.h"
#include "platform/locations.h"
#include "platform/trash_p.h"
#include "removal/trashservice.h"
#include "support/await.h"
#include "support/testmain.h"
#include "support/trashreader.h"
#include "support/treebuilder.h"
#include "support/unprivileged.h"

#include <csignal>
#include <cstdio>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace kestrune;

namespace {

uid_t g_owner = 0;
gid_t g_group = 0;

int giveEntry(const char *path, const struct stat *, int, FTW *)
{
    return ::lchown(path, g_owner, g_group) == 0 ? 0 : 1;
}

// Everything below `folder` to the user the uninstalls run as.
bool giveTreeTo(const QString &folder, unsigned uid, unsigned gid)
{
    g_owner = uid_t(uid);
    g_group = gid_t(gid);
    return ::nftw(QFile::encodeName(folder).constData(), &giveEntry, 64, FTW_PHYS) == 0;
}

QStringList pathsOf(const QJsonArray &array, bool (*keep)(const QJsonObject &) = nullptr)
{
    QStringList paths;
    for (const QJsonValue &value : array) {
        if (!keep || keep(value.toObject()))
            paths.append(value.toObject().value(u"path"_s).toString());
    }
    return paths;
}

QSet<QString> setOf(const QStringList &list)
{
    return QSet<QString>(list.cbegin(), list.cend());
}

// A sample Mac from kestrune-sample-mac, small (no file over 64 KiB), owned by the user the
// uninstalls run as, with its own HOME and Trash.
class SampleMac final
{
public:
    SampleMac() : m_folder(QDir::tempPath() + u"/kestrune-nothinglost-XXXXXX"_s)
    {
        QProcess generator;
        generator.start(
            test::TestEnvironment::binaryDir() + u"/bin/kestrune-sample-mac"_s,
            {u"--max-file-bytes"_s, u"65536"_s, u"--leftovers-per-app"_s, u"4"_s, m_folder.path() + u"/mac"_s});
        if (!generator.waitForFinished(120000) || generator.exitStatus() != QProcess::NormalExit
            || generator.exitCode() != 0) {
            m_error = u"kestrune-sample-mac failed: "_s + QString::fromUtf8(generator.readAllStandardError());
            return;
        }
        QFile manifest(folder() + u"/manifest.json"_s);
        if (!manifest.open(QIODevice::ReadOnly)) {
            m_error = u"no manifest"_s;
            return;
        }
        m_manifest = QJsonDocument::fromJson(manifest.readAll()).object();
        if (!QDir().mkpath(home() + u"/.local/share"_s)
            || !giveTreeTo(folder(), test::unprivilegedUserId(), test::unprivilegedGroupId())
            || !test::makeTraversableForEveryone(folder()))
            m_error = u"could not hand the tree over"_s;
    }

    const QString &error() const { return m_error; }
    QString folder() const { return m_folder.path() + u"/mac"_s; }
    QString root() const { return folder() + u"/root"_s; }
    QString home() const { return folder() + u"/home"_s; }
    QString library() const { return home() + u"/Library"_s; }
    QString trash() const { return home() + u"/.local/share/Trash"_s; }
    QProcessEnvironment environment() const { return test::macEnvironment(root(), home()); }

    // The bundle of the manifest's application with that name.
    QString bundle(const QString &name) const
    {
        for (const QJsonValue &app : m_manifest.value(u"applications"_s).toArray()) {
            if (app.toObject().value(u"name"_s).toString() == name)
                return folder() + u'/' + app.toObject().value(u"path"_s).toString();
        }
        return {};
    }

    // Both halves of the tree that uninstalls touch; the tool's own records under var/ excepted.
    test::Snapshot snapshotRoot() const
    {
        test::Snapshot snapshot = test::snapshotTree(root());
        snapshot.removeIf([](const auto &entry) { return entry.key() == "var" || entry.key().startsWith("var/"); });
        return snapshot;
    }
    test::Snapshot snapshotLibrary() const { return test::snapshotTree(library()); }

    // Replaces the launch control tool with a script of the test's own.
    bool installLaunchctl(const QByteArray &script) const
    {
        const test::TreeBuilder tree(root());
        QFile::remove(tree.path(u"bin/launchctl"_s));
        return tree.writeFile(u"bin/launchctl"_s, "#!/bin/sh\n" + script + "\nexit 0\n")
            && tree.setMode(u"bin/launchctl"_s, 0755);
    }

private:
    QTemporaryDir m_folder;
    QJsonObject m_manifest;
    QString m_error;
};

struct Uninstall
{
    test::CliRun run;
    QStringList related; // every item the finder found
    QStringList ticked; // the items that are to move: ticked and readable
    QStringList moved; // what left its place
    test::Snapshot rootBefore;
    test::Snapshot libraryBefore;
};

qsizetype g_killAfter = -1;

void killAtTheRename(qsizetype renamed)
{
    if (renamed == g_killAfter)
        ::raise(SIGKILL);
}

} // namespace

// Moves the paths after the first argument to the Trash in one batch, and dies without a word just
// before the rename that would follow the number of renames the first argument gives (-1: never).
KESTRUNE_TEST_SCENARIO(batchThatDies)
{
    g_killAfter = arguments.value(0).toLongLong();
    kestrune::platform::trashsteps::setBeforeRenameHook(&killAtTheRename);
    QList<TrashService::BatchItem> items;
    for (const QString &path : arguments.mid(1))
        items.append(TrashService::BatchItem {path});
    int moved = 0;
    for (const TrashService::Result &result : TrashService::trashAll(items))
        moved += result.success ? 1 : 0;
    std::printf("survived, %d moved\n", moved);
    return 0;
}

class NothingLostTest : public QObject
{
    Q_OBJECT

    // Runs `kestrune-cli uninstall --yes` on the bundle as the user without rights, with the
    // finder's own list and snapshots of the tree before it.
    static Uninstall uninstall(const SampleMac &mac, const QString &bundle, const QProcessEnvironment &environment)
    {
        Uninstall result;
        const test::CliRun related = test::runCli({u"related"_s, u"--json"_s, bundle}, environment, true);
        const QJsonArray items = related.json().value(u"relatedFiles"_s).toArray();
        result.related = pathsOf(items);
        result.ticked = pathsOf(items, [](const QJsonObject &item) {
            return item.value(u"isSelected"_s).toBool() && !item.value(u"isAccessRestricted"_s).toBool();
        });
        result.rootBefore = mac.snapshotRoot();
        result.libraryBefore = mac.snapshotLibrary();
        result.run = test::runCli({u"uninstall"_s, u"--yes"_s, u"--json"_s, bundle}, environment, true);
        result.moved = test::movedItems(mac.root(), result.rootBefore, mac.snapshotRoot())
            + test::movedItems(mac.library(), result.libraryBefore, mac.snapshotLibrary());
        return result;
    }

    static QStringList trashProblems(const SampleMac &mac, const Uninstall &done, const QStringList &moved)
    {
        QStringList inRoot;
        QStringList inLibrary;
        for (const QString &path : moved)
            (path.startsWith(mac.root() + u'/') ? inRoot : inLibrary).append(path);
        return test::checkMovedIntoTrash(mac.root(), done.rootBefore, inRoot, mac.trash())
            + test::checkMovedIntoTrash(mac.library(), done.libraryBefore, inLibrary, mac.trash())
            + test::checkTrashIsWhole(mac.trash());
    }

    static void restoreAndCompare(const SampleMac &mac, const Uninstall &done, const QProcessEnvironment &environment)
    {
        for (const QString &path : done.moved) {
            const std::optional<QString> error = test::restoreWithTrashCli(path, environment);
            QVERIFY2(!error, qPrintable(path + u": "_s + error.value_or(QString())));
        }
        const QStringList differences = test::differences(done.rootBefore, mac.snapshotRoot())
            + test::differences(done.libraryBefore, mac.snapshotLibrary());
        QVERIFY2(differences.isEmpty(), qPrintable(u"not as before after restoring:\n"_s + differences.join(u'\n')));
    }

private Q_SLOTS:
    void completeUninstallsMoveEverythingIntoTheTrash_data()
    {
        QTest::addColumn<QStringList>("applications");
        QTest::addColumn<bool>("restore");
        // Launch agents, loose matches, items that need rights, shared group folders.
        QTest::newRow("browser and chat") << QStringList {u"Lumen Browser"_s, u"Parley"_s} << true;
        QTest::newRow("agents and system items")
            << QStringList {u"Nimbus Drive"_s, u"Harbor"_s, u"Cascade Office"_s, u"Disk Sweeper"_s} << false;
    }
    void completeUninstallsMoveEverythingIntoTheTrash()
    {
        QFETCH(QStringList, applications);
        QFETCH(bool, restore);
        const SampleMac mac;
        QVERIFY2(mac.error().isEmpty(), qPrintable(mac.error()));
        // A folder its owner may list but not enter: what is in it cannot be read, and stays.
        QVERIFY(test::TreeBuilder(mac.library()).setMode(u"HTTPStorages"_s, 0600));
        const QProcessEnvironment environment = mac.environment();

        for (const QString &application : applications) {
            const QString bundle = mac.bundle(application);
            QVERIFY2(!bundle.isEmpty(), qPrintable(application));
            const Uninstall done = uninstall(mac, bundle, environment);
            QVERIFY2(!done.run.timedOut && (done.run.exitCode == 0 || done.run.exitCode == 1),
                     qPrintable(done.run.describe()));
            const QJsonObject json = done.run.json();
            const QJsonObject summary = json.value(u"summary"_s).toObject();
            QVERIFY2(summary.value(u"appRemoved"_s).toBool() && summary.value(u"failed"_s).toInt() == 0,
                     qPrintable(done.run.describe()));
            // What moved is the bundle and the finder's ticked, readable items: nothing else.
            // Every related item is listed with its outcome; the ticked readable ones moved.
            QCOMPARE(setOf(pathsOf(json.value(u"items"_s).toArray(),
                                   [](const QJsonObject &item) { return item.value(u"outcome"_s) == u"moved"_s; })),
                     setOf(done.ticked));
            QCOMPARE(setOf(pathsOf(json.value(u"items"_s).toArray())), setOf(done.related));
            QCOMPARE(setOf(done.moved), setOf(done.ticked + QStringList {bundle}));
            QCOMPARE(summary.value(u"succeeded"_s).toInt(), done.moved.size());
            const QStringList problems = trashProblems(mac, done, done.moved);
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
            const std::optional<QStringList> listed = test::trashListedPaths(environment);
            QVERIFY2(listed, "trash-list could not be run");
            for (const QString &path : done.moved)
                QVERIFY2(listed->contains(path), qPrintable(u"trash-list does not show "_s + path));
            if (restore)
                restoreAndCompare(mac, done, environment);
        }
    }

    void leftoversCleanUpMovesOnlyTheTickedItems()
    {
        const SampleMac mac;
        QVERIFY2(mac.error().isEmpty(), qPrintable(mac.error()));
        const platform::ServiceOverride<platform::Locations> locations(
            std::make_unique<platform::FixedLocations>(mac.root(), mac.home()));
        // This process moves the items, into the sample home's Trash.
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(mac.home() + u"/.local/share"_s));
        const auto restoreDataHome = qScopeGuard([&] { qputenv("XDG_DATA_HOME", dataHome); });

        OrphanViewModel model;
        {
            const test::Watchdog watchdog(u"leftovers scan"_s, 120s);
            test::await(model.scan());
        }
        QStringList ticked;
        QStringList unticked;
        for (qsizetype i = 0; i < model.files().size(); ++i) {
            const RelatedFile item = model.files().at(i);
            if (i % 2 == 0) {
                QVERIFY(model.setSelected(item.id(), true));
                ticked.append(item.path);
            } else {
                unticked.append(item.path);
            }
        }
        QVERIFY2(ticked.size() >= 5 && !unticked.isEmpty(), qPrintable(QString::number(model.files().size())));

        const test::Snapshot before = mac.snapshotLibrary();
        OrphanViewModel::Summary summary;
        {
            const test::Watchdog watchdog(u"leftovers clean-up"_s, 120s);
            summary = test::await(model.zap());
        }
        QCOMPARE(summary.succeeded, int(ticked.size()));
        QCOMPARE(summary.failed, 0);
        QCOMPARE(summary.results.size(), ticked.size());
        const QStringList moved = test::movedItems(mac.library(), before, mac.snapshotLibrary());
        QCOMPARE(setOf(moved), setOf(ticked));
        const QStringList problems = test::checkMovedIntoTrash(mac.library(), before, moved, mac.trash())
            + test::checkTrashIsWhole(mac.trash());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

        const QProcessEnvironment environment = mac.environment();
        const std::optional<QStringList> listed = test::trashListedPaths(environment);
        QVERIFY2(listed, "trash-list could not be run");
        for (const QString &path : moved) {
            QVERIFY2(listed->contains(path), qPrintable(u"trash-list does not show "_s + path));
            const std::optional<QString> error = test::restoreWithTrashCli(path, environment);
            QVERIFY2(!error, qPrintable(path + u": "_s + error.value_or(QString())));
        }
        const QStringList differences = test::differences(before, mac.snapshotLibrary());
        QVERIFY2(differences.isEmpty(), qPrintable(u"not as before after restoring:\n"_s + differences.join(u'\n')));
    }

    // The process dies with every record of its batch on disk and none or some of the items renamed:
    // each item is in place or in the Trash, and the next opening of the Trash removes the records
    // whose items never came, so that nothing the Trash lists names nothing.
    void crashBetweenTheFlushAndTheRenamesLosesNothing_data()
    {
        QTest::addColumn<int>("killAfter");
        QTest::newRow("before the first rename") << 0;
        QTest::newRow("half-way through the renames") << 4;
    }
    void crashBetweenTheFlushAndTheRenamesLosesNothing()
    {
        QFETCH(int, killAfter);
        const SampleMac mac;
        QVERIFY2(mac.error().isEmpty(), qPrintable(mac.error()));
        QProcessEnvironment environment = mac.environment();
        environment.insert(u"XDG_DATA_HOME"_s, mac.home() + u"/.local/share"_s);
        const QString bundle = mac.bundle(u"Lumen Browser"_s);
        const test::CliRun related = test::runCli({u"related"_s, u"--json"_s, bundle}, environment, true);
        QStringList items {bundle};
        items += pathsOf(related.json().value(u"relatedFiles"_s).toArray(), [](const QJsonObject &item) {
            return item.value(u"isSelected"_s).toBool() && !item.value(u"isAccessRestricted"_s).toBool()
                && !item.value(u"requiresAdmin"_s).toBool();
        });
        QVERIFY2(items.size() > killAfter * 2, qPrintable(items.join(u'\n')));
        const test::Snapshot rootBefore = mac.snapshotRoot();
        const test::Snapshot libraryBefore = mac.snapshotLibrary();

        const test::ChildResult crashed
            = test::runUnprivileged(u"batchThatDies"_s, QStringList {QString::number(killAfter)} + items, environment);
        QVERIFY2(crashed.exitCode == -1 && crashed.output.isEmpty(), (crashed.output + crashed.errors).constData());
        const QStringList moved = test::movedItems(mac.root(), rootBefore, mac.snapshotRoot())
            + test::movedItems(mac.library(), libraryBefore, mac.snapshotLibrary());
        QCOMPARE(setOf(moved), setOf(items.mid(0, killAfter)));
        // The fault to mend is there: a record for every item, moved or not.
        QCOMPARE(test::trashEntries(mac.trash()).size(), items.size());
        for (const QString &path : items.mid(killAfter)) {
            const bool inRoot = path.startsWith(mac.root() + u'/');
            const QString folder = inRoot ? mac.root() : mac.library();
            QCOMPARE(
                test::snapshotTree(path),
                test::subtree(inRoot ? rootBefore : libraryBefore, QFile::encodeName(path.mid(folder.size() + 1))));
        }

        // The next move opens the Trash again.
        const QString next = mac.home() + u"/next.txt"_s;
        QVERIFY(test::TreeBuilder(mac.home()).writeFile(u"next.txt"_s, "next"));
        QVERIFY(giveTreeTo(next, test::unprivilegedUserId(), test::unprivilegedGroupId()));
        const test::ChildResult after = test::runUnprivileged(u"batchThatDies"_s, {u"-1"_s, next}, environment);
        QVERIFY2(after.exitCode == 0 && after.output == "survived, 1 moved\n",
                 (after.output + after.errors).constData());

        QStringList inRoot;
        QStringList inLibrary;
        for (const QString &path : moved)
            (path.startsWith(mac.root() + u'/') ? inRoot : inLibrary).append(path);
        const QStringList problems = test::checkMovedIntoTrash(mac.root(), rootBefore, inRoot, mac.trash())
            + test::checkMovedIntoTrash(mac.library(), libraryBefore, inLibrary, mac.trash())
            + test::checkTrashIsWhole(mac.trash());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        const std::optional<QStringList> listed = test::trashListedPaths(environment);
        QVERIFY2(listed, "trash-list could not be run");
        QCOMPARE(setOf(*listed), setOf(moved + QStringList {next}));
        // Nothing of the dead batch is left in the Trash folder.
        QCOMPARE(QDir(mac.trash()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList {u"files"_s, u"info"_s}));
    }

    // The stand-in launch control tool does the damage while the uninstall runs: it is called for
    // the user agent, after the bundle and the Library items have moved and before the agent and
    // the items that need rights do.
    void failurePartWayLeavesEveryItemInPlaceOrInTheTrash_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("the Trash becomes unwritable") << u"unwritable"_s;
        QTest::newRow("an item vanishes") << u"vanish"_s;
        QTest::newRow("the Trash is unwritable from the start") << u"unwritable from the start"_s;
    }
    void failurePartWayLeavesEveryItemInPlaceOrInTheTrash()
    {
        QFETCH(QString, damage);
        const SampleMac mac;
        QVERIFY2(mac.error().isEmpty(), qPrintable(mac.error()));
        const QString bundle = mac.bundle(u"Nimbus Drive"_s);
        const QString agent = mac.library() + u"/LaunchAgents/com.nimbusdrive.syncagent.plist"_s;
        const QString elsewhere = mac.home() + u"/elsewhere.plist"_s;
        QVERIFY(QFileInfo::exists(agent));
        QProcessEnvironment environment = mac.environment();
        environment.insert(u"KESTRUNE_TEST_TRASH"_s, mac.trash());
        environment.insert(u"KESTRUNE_TEST_VICTIM"_s, agent);
        environment.insert(u"KESTRUNE_TEST_ELSEWHERE"_s, elsewhere);
        if (damage == u"vanish"_s) {
            QVERIFY(mac.installLaunchctl(
                "[ -e \"$KESTRUNE_TEST_VICTIM\" ] && mv \"$KESTRUNE_TEST_VICTIM\" \"$KESTRUNE_TEST_ELSEWHERE\""));
        } else if (damage == u"unwritable"_s) {
            QVERIFY(mac.installLaunchctl("chmod a-w \"$KESTRUNE_TEST_TRASH/files\" \"$KESTRUNE_TEST_TRASH/info\""));
        } else {
            QVERIFY(mac.installLaunchctl(""));
            QVERIFY(QDir().mkpath(mac.trash() + u"/files"_s) && QDir().mkpath(mac.trash() + u"/info"_s));
            QVERIFY(giveTreeTo(mac.home() + u"/.local"_s, test::unprivilegedUserId(), test::unprivilegedGroupId()));
            QVERIFY(test::TreeBuilder(mac.trash()).setMode(u"files"_s, 0555));
        }

        const Uninstall done = uninstall(mac, bundle, environment);
        QVERIFY2(!done.run.timedOut && done.run.exitCode == 1, qPrintable(done.run.describe()));
        const QJsonObject summary = done.run.json().value(u"summary"_s).toObject();
        const bool fromTheStart = damage == u"unwritable from the start"_s;
        QCOMPARE(summary.value(u"appRemoved"_s).toBool(), !fromTheStart);
        QVERIFY2(summary.value(u"failed"_s).toInt() >= 1, qPrintable(done.run.describe()));

        // Whatever left its place is in the Trash as it was; only the item taken away lies elsewhere.
        QStringList trashed = done.moved;
        if (damage == u"vanish"_s) {
            QVERIFY(trashed.removeOne(agent));
            QCOMPARE(test::snapshotTree(elsewhere),
                     test::subtree(done.libraryBefore, QFile::encodeName(agent.mid(mac.library().size() + 1))));
        }
        const QStringList problems = trashProblems(mac, done, trashed);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        // The counts tell what happened: every moved item succeeded, every other ticked one failed.
        QCOMPARE(summary.value(u"succeeded"_s).toInt(), trashed.size());
        QCOMPARE(summary.value(u"failed"_s).toInt(), fromTheStart ? 1 : int(done.ticked.size() + 1 - trashed.size()));
        QVERIFY2(fromTheStart ? trashed.isEmpty() : trashed.contains(bundle) && trashed.size() < done.ticked.size() + 1,
                 qPrintable(trashed.join(u'\n')));
        // Nothing that had no tick moved.
        for (const QString &path : trashed)
            QVERIFY2(path == bundle || done.ticked.contains(path), qPrintable(path));
    }
};

KESTRUNE_TEST_MAIN(NothingLostTest)
#include "tst_nothinglost.moc"
