// The removal history and putting a removal back, through the real Trash of the test's HOME.

#include "removal/removalhistory.h"
#include "removal/trashservice.h"
#include "support/await.h"
#include "support/clirunner.h"
#include "support/testmain.h"
#include "support/trashreader.h"
#include "support/treebuilder.h"

#include <csignal>

#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // The marker text keeps a missing file apart from an empty one. A folder at the path also
    // gives it, as it cannot be opened as a file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Moves the items with the Trash and records them as one removal.
std::optional<RemovalHistory::Removal> removeAndRecord(const QString &app, const QStringList &paths)
{
    QList<RemovalResult> results;
    for (const QString &path : paths) {
        const TrashService::Result moved = TrashService::trash(path);
        // A failed move is passed on as well, and the results keep the order of the paths. The
        // Trash entry goes with each because the stored name can differ from the original.
        results.append(RemovalResult {path,
                                      moved.success ? RemovalResult::Outcome::moved : RemovalResult::Outcome::failed,
                                      moved.errorDescription, moved.trashEntry});
    }
    return RemovalHistory::record(app, results);
}

QStringList listedPaths()
{
    const std::optional<QString> listing = test::trashList();
    QStringList paths;
    // trash-list prints a date, a time and the path, split by blanks. Taking everything from the
    // third field on keeps blanks inside a path: "DATE TIME /a/b c" gives "/a/b c".
    for (const QString &line : listing.value_or(QString()).split(u'\n', Qt::SkipEmptyParts))
        paths.append(line.section(u' ', 2));
    return paths;
}

QStringList stateNames(const RemovalHistory::Removal &removal)
{
    QStringList names;
    // The state is worked out from the disk at the time of the call, not stored in the removal:
    // the same object gives inTrash before a restore and restored after it.
    for (const RemovalHistory::Item &item : removal.items)
        names.append(RemovalHistory::caseName(RemovalHistory::state(item)));
    return names;
}

} // namespace

class RemovalHistoryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The tests share one home, so history and Trash start empty for each test and data row;
        // leftovers would change the names given in the Trash. Either may not exist yet, so the
        // results are not checked.
        QFile::remove(RemovalHistory::filePath());
        QDir(test::homeTrashFolder()).removeRecursively();
    }

    void roundTripThroughTheRealTrash()
    {
        // Lies in the test's HOME, so the items belong to the Trash there and not to one on
        // another file system.
        QTemporaryDir folder(test::TestEnvironment::home() + u"/work-XXXXXX"_s);
        const test::TreeBuilder tree(folder.path());
        // This file goes along inside the folder com.example.app, which is the item moved, so
        // finding it again later shows that the folder came back whole.
        QVERIFY(tree.writeFile(u"Caches/com.example.app/cache 100%.db"_s, "cache"));
        QVERIFY(tree.writeFile(u"Preferences/com.example.app.plist"_s, "prefs"));
        // A name the Trash already holds: the entry gets another name, and the history knows it.
        QVERIFY(tree.writeFile(u"Other/com.example.app.plist"_s, "other"));
        // Moved without a record, so it takes the name in the Trash but is no part of the removal
        // that follows.
        QVERIFY(TrashService::trash(tree.path(u"Other/com.example.app.plist"_s)).success);
        const QStringList paths {tree.path(u"Caches/com.example.app"_s),
                                 tree.path(u"Preferences/com.example.app.plist"_s)};

        const std::optional<RemovalHistory::Removal> removal = removeAndRecord(u"Example"_s, paths);
        QVERIFY(removal);
        QCOMPARE(removal->items.size(), 2);
        // The number goes in after the first dot, so com.example.app.plist, already taken, becomes
        // com.2.example.app.plist.
        QCOMPARE(removal->items.at(1).trashEntry.name, u"com.2.example.app.plist"_s);
        QCOMPARE(RemovalHistory::load(), QList<RemovalHistory::Removal> {*removal});
        for (const RemovalHistory::Item &item : removal->items) {
            QVERIFY(test::isPresent(item.trashPath()));
            QVERIFY(listedPaths().contains(item.originalPath));
        }
        QCOMPARE(stateNames(*removal), (QStringList {u"inTrash"_s, u"inTrash"_s}));

        // restore gets the id alone, so it has to find the items through the saved history.
        const RemovalHistory::RestoreReport report = RemovalHistory::restore(removal->id);
        QVERIFY(report.isComplete());
        QCOMPARE(contentOf(tree.path(u"Caches/com.example.app/cache 100%.db"_s)), QByteArray("cache"));
        QCOMPARE(contentOf(paths.at(1)), QByteArray("prefs"));
        QCOMPARE(stateNames(*removal), (QStringList {u"restored"_s, u"restored"_s}));
        // trash-list no longer shows them; the other item stays in the Trash.
        const QStringList listed = listedPaths();
        QVERIFY(!listed.contains(paths.at(0)) && !listed.contains(paths.at(1)));
        QVERIFY(listed.contains(tree.path(u"Other/com.example.app.plist"_s)));

        // A second restore finds nothing to put back and says so.
        const RemovalHistory::RestoreReport again = RemovalHistory::restore(removal->id);
        // The removal stays in the history after it was put back, so this report still has items,
        // each with its error, and is not the answer for an unknown id.
        QVERIFY(!again.isComplete());
        QCOMPARE(again.restoredCount(), 0);
        QVERIFY(!again.items.first().error.isEmpty());
        QVERIFY(!RemovalHistory::restore(u"unknown"_s).removal);
    }

    void neverOverwrites_data()
    {
        QTest::addColumn<QString>("change");
        // The state the first item must have after the change and before the restore. Something
        // new at the original path does not alter it, as long as the Trash still holds item and
        // record.
        QTest::addColumn<QString>("before");
        QTest::newRow("a file at the original path") << u"file"_s << u"inTrash"_s;
        QTest::newRow("a folder at the original path") << u"folder"_s << u"inTrash"_s;
        QTest::newRow("a link at the original path") << u"link"_s << u"inTrash"_s;
        QTest::newRow("the user put it back") << u"userRestored"_s << u"restored"_s;
        QTest::newRow("the Trash was emptied") << u"emptied"_s << u"gone"_s;
        // The item's data is still in the Trash here, but without its record it counts as gone.
        QTest::newRow("the record is gone") << u"noRecord"_s << u"gone"_s;
    }
    void neverOverwrites()
    {
        QFETCH(QString, change);
        QFETCH(QString, before);
        QTemporaryDir folder(test::TestEnvironment::home() + u"/work-XXXXXX"_s);
        const test::TreeBuilder tree(folder.path());
        QVERIFY(tree.writeFile(u"Caches/com.example.app"_s, "ours"));
        QVERIFY(tree.writeFile(u"Logs/com.example.app.log"_s, "log"));
        const QString path = tree.path(u"Caches/com.example.app"_s);
        const std::optional<RemovalHistory::Removal> removal
            = removeAndRecord(u"Example"_s, {path, tree.path(u"Logs/com.example.app.log"_s)});
        QVERIFY(removal);
        const RemovalHistory::Item &item = removal->items.first();
        // The Trash keeps the data as files/NAME and its record as info/NAME.trashinfo, both under
        // the name in the entry.
        const QString record = item.trashEntry.trashFolder + u"/info/"_s + item.trashEntry.name + u".trashinfo"_s;
        if (change == u"file"_s)
            QVERIFY(tree.writeFile(u"Caches/com.example.app"_s, "newer"));
        if (change == u"folder"_s)
            QVERIFY(tree.writeFile(u"Caches/com.example.app/inner"_s, "newer"));
        // The target does not exist. A check that follows links would take the place for free; the
        // link itself must count as occupying it.
        if (change == u"link"_s)
            QVERIFY(tree.symlink(u"Caches/com.example.app"_s, u"/nonexistent"_s));
        if (change == u"userRestored"_s) {
            // Puts the data back and drops the record by hand, without telling the history.
            QVERIFY(QFile::rename(item.trashPath(), path));
            QVERIFY(QFile::remove(record));
        }
        if (change == u"emptied"_s) {
            QVERIFY(QFile::remove(item.trashPath()));
            QVERIFY(QFile::remove(record));
        }
        if (change == u"noRecord"_s)
            QVERIFY(QFile::remove(record));
        QCOMPARE(RemovalHistory::caseName(RemovalHistory::state(item)), before);

        const RemovalHistory::RestoreReport report = RemovalHistory::restore(removal->id);
        QVERIFY(!report.isComplete());
        QCOMPARE(report.items.size(), 2);
        QVERIFY(!report.items.at(0).restored);
        QVERIFY(!report.items.at(0).error.isEmpty());
        // The other item of the removal still came back.
        QVERIFY(report.items.at(1).restored);
        QCOMPARE(contentOf(tree.path(u"Logs/com.example.app.log"_s)), QByteArray("log"));
        if (change == u"file"_s || change == u"userRestored"_s)
            QCOMPARE(contentOf(path), change == u"file"_s ? QByteArray("newer") : QByteArray("ours"));
        if (change == u"folder"_s)
            QCOMPARE(contentOf(path + u"/inner"_s), QByteArray("newer"));
        // A refused restore must not use up the item: data and record both have to remain.
        if (before == u"inTrash"_s) {
            // Still in the Trash, to be put back by hand.
            QCOMPARE(contentOf(item.trashPath()), QByteArray("ours"));
            QVERIFY(listedPaths().contains(path));
        }
    }

    // A write that fails halfway (here: the file size limit) leaves the old history whole and no
    // temporary file behind.
    void writesAtomically()
    {
        QTemporaryDir folder(test::TestEnvironment::home() + u"/work-XXXXXX"_s);
        const test::TreeBuilder tree(folder.path());
        QVERIFY(tree.writeFile(u"a"_s, "a"));
        const std::optional<RemovalHistory::Removal> first = removeAndRecord(u"First"_s, {tree.path(u"a"_s)});
        QVERIFY(first);
        const QByteArray before = contentOf(RemovalHistory::filePath());

        // Copies of one removal with ids 0 to 149 make a history far larger than the limit set
        // below, so the write is sure to hit it.
        QList<RemovalHistory::Removal> many(150, *first);
        for (qsizetype index = 0; index < many.size(); ++index)
            many[index].id = QString::number(index);
        struct rlimit saved
        { };
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // Going over the limit raises SIGXFSZ, whose default action ends the process. Ignored, it
        // turns into a failed write that save can report.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // Leaves room for the old size plus 100 bytes: with 400 bytes before, the write stops at
        // 500. The hard limit stays as it was, because a process without rights can raise the soft
        // limit up to it again but cannot raise a lowered hard limit.
        small.rlim_cur = rlim_t(before.size() + 100);
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        QString error;
        // The limit holds for the whole process, so it is lifted and the handler put back before
        // the result is checked: a failing check returns at once and would leave both in force.
        const bool saved_ = RemovalHistory::save(many, &error);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!saved_);
        QVERIFY(!error.isEmpty());
        QCOMPARE(contentOf(RemovalHistory::filePath()), before);
        // Cuts the file name off the path and lists the folder with hidden files, since a
        // temporary file may start with a dot.
        const QStringList left = QDir(RemovalHistory::filePath().section(u'/', 0, -2))
                                     .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(left, (QStringList {u"history.json"_s}));
        QCOMPARE(RemovalHistory::load(), QList<RemovalHistory::Removal> {*first});
    }

    // Moves through the recycle request report no entry: the records tell where the items went.
    void findsEntriesOfAuthorizedMoves()
    {
        QTemporaryDir folder(test::TestEnvironment::home() + u"/work-XXXXXX"_s);
        const test::TreeBuilder tree(folder.path());
        QVERIFY(tree.writeFile(u"one/item"_s, "1"));
        // Both files are called item, so the Trash must rename one, and a search by name alone
        // could mix them up. The original path in the record is what tells them apart.
        QVERIFY(tree.writeFile(u"two/item"_s, "2"));
        const QStringList paths {tree.path(u"one/item"_s), tree.path(u"two/item"_s)};
        const QList<TrashService::Result> results = test::await(TrashService::trashWithAuthorization(paths));
        QCOMPARE(results.size(), 2);
        for (const TrashService::Result &result : results) {
            QVERIFY(result.success);
            QVERIFY(result.trashEntry);
        }
        QVERIFY(results.at(0).trashEntry->name != results.at(1).trashEntry->name);
        // The content proves that the second result points at the second file and not at its
        // namesake.
        QCOMPARE(contentOf(results.at(1).trashEntry->trashFolder + u"/files/"_s + results.at(1).trashEntry->name),
                 QByteArray("2"));
    }

    void ignoresAHistoryThatIsNoHistory_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("{\"removals\": [");
        QTest::newRow("wrong types") << QByteArray("{\"removals\": {\"id\": 3}}");
        // Valid JSON of the right types, but with relative paths. The removal may still be listed;
        // the item must be dropped.
        QTest::newRow("items with relative paths")
            << QByteArray("{\"removals\": [{\"id\": \"x\", \"items\": [{\"originalPath\": \"a\", \"trashFolder\": "
                          "\"b\", \"trashName\": \"c\"}]}]}");
    }
    void ignoresAHistoryThatIsNoHistory()
    {
        QFETCH(QByteArray, content);
        // init deletes the file but not its folder, which does not exist yet if no history was
        // written before.
        QVERIFY(QDir().mkpath(RemovalHistory::filePath().section(u'/', 0, -2)));
        QFile file(RemovalHistory::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const QList<RemovalHistory::Removal> removals = RemovalHistory::load();
        for (const RemovalHistory::Removal &removal : removals)
            QVERIFY(removal.items.isEmpty());
    }

    void cliListsAndPutsBack()
    {
        QTemporaryDir folder(QDir::tempPath() + u"/kestrune-cli-history-XXXXXX"_s);
        const test::TreeBuilder root(folder.path() + u"/root"_s);
        const test::TreeBuilder home(folder.path() + u"/home"_s);
        QVERIFY(root.makeBundle(u"Applications/Example.app"_s,
                                {{u"CFBundleIdentifier"_s, u"com.example.app"_s}, {u"CFBundleName"_s, u"Example"_s}}));
        QVERIFY(home.writeFile(u"Library/Caches/com.example.app/cache.db"_s, "cache"));
        QVERIFY(home.writeFile(u"Library/Preferences/com.example.app.plist"_s, "prefs"));
        QProcessEnvironment environment = test::cliEnvironment(root.root(), home.root());
        // Each command is a process of its own and they share the history through its file. The
        // data folder set here places that file below the temporary home, away from the test's
        // own.
        environment.insert(u"XDG_DATA_HOME"_s, home.path(u".local/share"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, home.path(u".config"_s));

        const test::CliRun uninstall = test::runCli(
            {u"uninstall"_s, root.path(u"Applications/Example.app"_s), u"--yes"_s, u"--json"_s}, environment);
        QCOMPARE(uninstall.exitCode, 0);
        QVERIFY(QFile::exists(home.path(u".local/share/kestrune/history.json"_s)));

        const test::CliRun history = test::runCli({u"history"_s, u"--json"_s}, environment);
        QCOMPARE(history.exitCode, 0);
        const QJsonArray removals = QJsonDocument::fromJson(history.output).object().value(u"removals"_s).toArray();
        QCOMPARE(removals.size(), 1);
        const QJsonObject removal = removals.first().toObject();
        QCOMPARE(removal.value(u"app"_s).toString(), u"Example"_s);
        QVERIFY(QDateTime::fromString(removal.value(u"date"_s).toString(), Qt::ISODate).isValid());
        const QJsonArray items = removal.value(u"items"_s).toArray();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.first().toObject().value(u"originalPath"_s).toString(),
                 root.path(u"Applications/Example.app"_s));
        for (const QJsonValue &item : items) {
            QCOMPARE(item.toObject().value(u"state"_s).toString(), u"inTrash"_s);
            QVERIFY(test::isPresent(item.toObject().value(u"trashPath"_s).toString()));
        }
        const QString id = removal.value(u"id"_s).toString();

        // Something new at one item's place: that one is skipped, the rest come back.
        QVERIFY(home.writeFile(u"Library/Preferences/com.example.app.plist"_s, "new prefs"));
        const test::CliRun restore = test::runCli({u"restore"_s, id, u"--json"_s}, environment);
        // One skipped item is enough for status 1, even though two came back.
        QCOMPARE(restore.exitCode, 1);
        const QJsonObject restored = QJsonDocument::fromJson(restore.output).object();
        QCOMPARE(restored.value(u"restored"_s).toInt(), 2);
        QCOMPARE(restored.value(u"skipped"_s).toInt(), 1);
        QVERIFY(QFile::exists(root.path(u"Applications/Example.app/Contents/Info.plist"_s)));
        QCOMPARE(contentOf(home.path(u"Library/Caches/com.example.app/cache.db"_s)), QByteArray("cache"));
        QCOMPARE(contentOf(home.path(u"Library/Preferences/com.example.app.plist"_s)), QByteArray("new prefs"));

        // Once the place is free again, the skipped item comes back too.
        QVERIFY(QFile::remove(home.path(u"Library/Preferences/com.example.app.plist"_s)));
        const test::CliRun rest = test::runCli({u"restore"_s, id}, environment);
        QCOMPARE(rest.exitCode, 1); // the other two were put back already
        QCOMPARE(contentOf(home.path(u"Library/Preferences/com.example.app.plist"_s)), QByteArray("prefs"));
        const test::CliRun after = test::runCli({u"history"_s, u"--json"_s}, environment);
        const QJsonArray afterItems = QJsonDocument::fromJson(after.output)
                                          .object()
                                          .value(u"removals"_s)
                                          .toArray()
                                          .first()
                                          .toObject()
                                          .value(u"items"_s)
                                          .toArray();
        // The items came back in two runs, but the state follows the disk, so they all read
        // restored now.
        for (const QJsonValue &item : afterItems)
            QCOMPARE(item.toObject().value(u"state"_s).toString(), u"restored"_s);

        // Status 2 marks a command that could not be carried out as given: an unknown id, a
        // missing one, an argument too many. Status 1 above came from a restore that ran and left
        // something out.
        QCOMPARE(test::runCli({u"restore"_s, u"nosuchid"_s}, environment).exitCode, 2);
        QCOMPARE(test::runCli({u"restore"_s}, environment).exitCode, 2);
        QCOMPARE(test::runCli({u"history"_s, u"extra"_s}, environment).exitCode, 2);
    }
};

KESTRUNE_TEST_MAIN(RemovalHistoryTest)

#include "tst_removalhistory.moc"
