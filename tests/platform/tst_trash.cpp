/*
 * Exercises moves to a freedesktop.org Trash, where an item goes to `files` and a record of its
 * origin, NAME.trashinfo, to `info`. The tests lay out a small tree, ask for a move, and then
 * check the outcome, the source and both halves of the Trash. Some go through Trash::instance()
 * and the test home's Trash; others give FreedesktopTrash a TrashOwner with a data folder of their
 * own, which can then be missing, broken or shared with another process. What can't be staged in
 * this process runs as a scenario in a child: a batch stopped halfway, small volumes in a private
 * mount namespace, and a user without root's rights.
 */
#include "platform/trash.h"
#include "platform/trash_p.h"
#include "support/testmain.h"
#include "support/trashreader.h"
#include "support/treebuilder.h"
#include "support/unprivileged.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace kestrune;
using platform::FreedesktopTrash;
using platform::TrashOutcome;
using platform::TrashOwner;

namespace {

// Gives a marker and not an empty array on failure, so a file that is missing or can't be opened
// doesn't pass for an empty one.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// lchown changes a link itself and not what it points to, so handing over a tree can't touch
// anything outside it.
bool changeOwner(const QString &path, unsigned uid, unsigned gid)
{
    return ::lchown(QFile::encodeName(path).constData(), uid_t(uid), gid_t(gid)) == 0;
}

// Works from the top down, which is fine for root: it can still list a folder it has just given
// away. The first failure ends the walk and leaves the tree partly changed.
bool changeOwnerOfTree(const QString &folder, unsigned uid, unsigned gid)
{
    if (!changeOwner(folder, uid, gid))
        return false;
    // Hidden is needed for folders such as .local, which would otherwise stay root's with
    // everything below them; System brings in dangling links.
    const QFileInfoList children
        = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &child : children) {
        // isDir() follows links, so a link to a folder has to be ruled out before descending.
        const bool ok = child.isDir() && !child.isSymLink() ? changeOwnerOfTree(child.filePath(), uid, gid)
                                                            : changeOwner(child.filePath(), uid, gid);
        if (!ok)
            return false;
    }
    return true;
}

// The entry whose record names `recordedPath`, if there is exactly one.
std::optional<test::TrashEntry> entryFor(const QString &trashFolder, const QString &recordedPath)
{
    std::optional<test::TrashEntry> found;
    for (const test::TrashEntry &entry : test::trashEntries(trashFolder)) {
        if (entry.recordedPath != recordedPath)
            continue;
        // A second record for the same place gives the same result as none, so a plain
        // QVERIFY(entry) also proves that there is one record and not two.
        if (found)
            return std::nullopt;
        found = entry;
    }
    return found;
}

// With this, trash-list reads the Trash under `dataHome` and not the one of the test home.
QProcessEnvironment environmentWithDataHome(const QString &dataHome)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_DATA_HOME"_s, dataHome);
    return environment;
}

// Two flag lines, then the error, which comes last because it may itself contain newlines. A plain
// success is "1\n0\n" with nothing after it. parseOutcomes() reads this form back.
QString outcomeText(const TrashOutcome &outcome)
{
    return (outcome.success ? u"1\n"_s : u"0\n"_s) + (outcome.needsAuthorization ? u"1\n"_s : u"0\n"_s) + outcome.error;
}

// Prints the outcome of moving each argument to the current user's Trash, one block per item.
int printOutcomes(const QStringList &paths)
{
    FreedesktopTrash trash;
    QByteArray output;
    for (const QString &path : paths)
        output += outcomeText(trash.moveToTrash(path)).toUtf8() + '\0';
    ::write(STDOUT_FILENO, output.constData(), size_t(output.size()));
    return 0;
}

// The parts of a TrashOutcome that cross from the child to the test as text.
struct ChildOutcome
{
    bool success;
    bool needsAuthorization;
    QString error;
};

QList<ChildOutcome> parseOutcomes(const QByteArray &output)
{
    QList<ChildOutcome> outcomes;
    for (const QByteArray &block : output.split('\0')) {
        // Each block ends in a NUL, so the split leaves an empty piece after the last one. A real
        // block has its two flag lines and is not empty.
        if (block.isEmpty())
            continue;
        const QString text = QString::fromUtf8(block);
        // The third part runs from the second newline to the end, so a message of several lines
        // stays whole.
        outcomes.append(ChildOutcome {text.section(u'\n', 0, 0) == u"1"_s, text.section(u'\n', 1, 1) == u"1"_s,
                                      text.section(u'\n', 2)});
    }
    return outcomes;
}

} // namespace

// Exits with 0 even when an item is refused; the caller reads refusals from the printed blocks.
KESTRUNE_TEST_SCENARIO(moveToTrash)
{
    return printOutcomes(arguments);
}

// Moves the paths after the first argument (the data folder) in one batch to that folder's Trash,
// and stops itself, alive, with every record durable and nothing renamed yet.
KESTRUNE_TEST_SCENARIO(batchThatStops)
{
    // SIGSTOP can't be caught or ignored, so the process freezes here with whatever it holds open.
    // The parent later kills it in this state, which leaves no chance for any clean-up.
    platform::trashsteps::setBeforeRenameHook([](qsizetype) { ::raise(SIGSTOP); });
    QList<platform::TrashRequest> requests;
    for (const QString &path : arguments.mid(1))
        requests.append(platform::TrashRequest {path});
    FreedesktopTrash(TrashOwner {unsigned(::geteuid()), arguments.value(0)}).moveAllToTrash(requests);
    return 0;
}

// Runs in a private mount namespace (through unshare), so that small volumes can be mounted and
// filled without touching the machine. Prints "ok <case>" or "FAIL <case>: why" per case.
KESTRUNE_TEST_SCENARIO(privateVolumes)
{
    const QString base = arguments.value(0);
    QStringList report;
    // Nothing is unmounted later: the mounts vanish with the namespace when the process ends.
    const auto mountSmallVolume = [](const QString &folder, const char *options) {
        return QDir().mkpath(folder)
            && ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options) == 0;
    };
    const auto check = [&report](const QString &name, bool ok, const QString &why) {
        report.append(ok ? u"ok "_s + name : u"FAIL "_s + name + u": "_s + why);
    };
    const unsigned uid = unsigned(::geteuid());

    // A full disk: the record cannot be written, so the item stays where it was.
    const QString full = base + u"/full"_s;
    // The first mount tells whether mounting is possible at all, so its failure skips the test.
    // Once it has worked, a later mount that fails counts as a failed case.
    if (!mountSmallVolume(full, "size=256k")) {
        std::printf("SKIP cannot mount a tmpfs here: %s\n", std::strerror(errno));
        return 0;
    }
    // The Trash sits on the same volume as the item, so the move itself would be a rename that
    // needs no room for the content; the record is what needs space.
    const QString dataHome = full + u"/home/share"_s;
    // Made while there is still room, so that the failure comes from writing the record and not
    // from creating folders.
    QDir().mkpath(dataHome + u"/Trash/info"_s);
    QDir().mkpath(dataHome + u"/Trash/files"_s);
    writeFile(full + u"/precious.txt"_s, "keep me");
    {
        QFile filler(full + u"/filler"_s);
        filler.open(QIODevice::WriteOnly);
        const QByteArray block(4096, 'f');
        // The flush is what meets the full disk: without it QFile would take a block into its
        // buffer and report success. The volume holds at most 64 blocks of 4096 bytes, so the loop
        // ends soon.
        while (filler.write(block) == block.size() && filler.flush()) { }
    }
    const TrashOutcome outcome = FreedesktopTrash(TrashOwner {uid, dataHome}).moveToTrash(full + u"/precious.txt"_s);
    const bool stayed = contentOf(full + u"/precious.txt"_s) == "keep me";
    // Hidden names count too, so neither a half-written record nor a temporary dot file may be
    // left.
    const QStringList leftovers = QDir(dataHome + u"/Trash/info"_s).entryList(QDir::Files | QDir::Hidden);
    check(u"full disk"_s, !outcome.success && stayed && leftovers.isEmpty() && outcome.error.contains(u"record"_s),
          outcome.error + u" / records: "_s + leftovers.join(u',') + u" / stayed: "_s + QString::number(stayed));

    // A volume whose only candidate Trash is not a folder: the item is neither moved nor copied.
    const QString bare = base + u"/bare"_s;
    if (!mountSmallVolume(bare, "size=1m")) {
        check(u"volume without Trash"_s, false, u"second mount failed"_s);
    } else {
        // Takes the name of the user's Trash folder on this volume, so that it can't be created;
        // there is no shared .Trash yet either.
        writeFile(bare + u"/.Trash-"_s + QString::number(uid), "not a folder");
        writeFile(bare + u"/item.txt"_s, "here");
        // Lies on another volume than the item. The case also checks that no Trash appears here,
        // since falling back to it would mean copying the item.
        const QString homeData = base + u"/homedata"_s;
        const TrashOutcome refused = FreedesktopTrash(TrashOwner {uid, homeData}).moveToTrash(bare + u"/item.txt"_s);
        check(u"volume without Trash"_s,
              !refused.success && contentOf(bare + u"/item.txt"_s) == "here" && !test::isPresent(homeData + u"/Trash"_s)
                  && refused.error.contains(u"no Trash folder"_s),
              refused.error);

        // An administrator's shared, sticky ".Trash" takes the item in the user's own folder.
        QDir().mkpath(bare + u"/.Trash"_s);
        ::chmod(QFile::encodeName(bare + u"/.Trash"_s).constData(), 01777);
        // The same item that was refused a moment ago, with the plain file still in the way of
        // .Trash-UID: the new shared folder alone makes the difference.
        const TrashOutcome shared = FreedesktopTrash(TrashOwner {uid, homeData}).moveToTrash(bare + u"/item.txt"_s);
        const QString own = bare + u"/.Trash/"_s + QString::number(uid);
        // On a volume the record holds the path relative to the volume's root, so the lookup uses
        // the bare name and not the full path.
        const std::optional<test::TrashEntry> entry = entryFor(own, u"item.txt"_s);
        check(u"shared sticky Trash"_s,
              shared.success && entry && contentOf(own + u"/files/"_s + entry->name) == "here", shared.error);
    }

    // A volume anyone may write to (a USB stick, a tmpfs): a ".Trash" another user made is theirs to
    // rearrange, so the user's items go to ".Trash-$uid", which must be the user's alone.
    const QString open = base + u"/open"_s;
    // The mode makes the volume's root writable for everyone, and sticky, so the right to write
    // there says nothing about who made a folder in it.
    if (!mountSmallVolume(open, "size=1m,mode=1777")) {
        check(u"another user's shared Trash"_s, false, u"third mount failed"_s);
    } else {
        const QString foreign = open + u"/.Trash"_s;
        QDir().mkpath(foreign);
        ::chmod(QFile::encodeName(foreign).constData(), 01777);
        ::chown(QFile::encodeName(foreign).constData(), 65534, 65534);
        writeFile(open + u"/item.txt"_s, "mine");
        const QString homeData = base + u"/homedata"_s;
        const TrashOutcome moved = FreedesktopTrash(TrashOwner {uid, homeData}).moveToTrash(open + u"/item.txt"_s);
        const QString own = open + u"/.Trash-"_s + QString::number(uid);
        const std::optional<test::TrashEntry> entry = entryFor(own, u"item.txt"_s);
        // The foreign folder must stay empty: not even a subfolder for this user may be made in
        // it.
        check(u"another user's shared Trash"_s,
              moved.success && entry && QDir(foreign).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              moved.error);

        ::chmod(QFile::encodeName(own).constData(), 0755);
        writeFile(open + u"/second.txt"_s, "mine");
        // The user's own folder, used successfully a moment ago, has just been opened to others
        // with mode 0755. With the foreign .Trash ruled out as well no candidate is left, so the
        // item stays.
        const TrashOutcome loose = FreedesktopTrash(TrashOwner {uid, homeData}).moveToTrash(open + u"/second.txt"_s);
        check(u"Trash folder others can read"_s,
              !loose.success && loose.error.contains(u"no Trash folder"_s)
                  && contentOf(open + u"/second.txt"_s) == "mine",
              loose.error);
    }
    // Printed once at the end. A full run has five cases, and the caller counts them, so a case
    // added here means a new number in fullDiskAndVolumesWithoutTrash().
    std::printf("%s\n", report.join(u'\n').toUtf8().constData());
    return 0;
}

// Tests that use Trash::instance() share the test home's Trash, so they find their entries by the
// full original path, which lies in each test's own temporary folder.
class TrashTest : public QObject
{
    Q_OBJECT

private:
    // The path as test::realFolder() gives it. Records are compared with paths built from it, and
    // a path that leads through a link is refused, so it must not contain one.
    QString m_folder;
    std::unique_ptr<QTemporaryDir> m_temporary;

private Q_SLOTS:
    void init()
    {
        m_temporary = std::make_unique<QTemporaryDir>();
        QVERIFY(m_temporary->isValid());
        m_folder = test::realFolder(m_temporary->path());
    }
    void cleanup() { m_temporary.reset(); }

    void landsInHomeTrash_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // file, folder, dangling link, folder link
        QTest::newRow("plain file") << u"notes.txt"_s << u"file"_s;
        QTest::newRow("space") << u"My Notes.txt"_s << u"file"_s;
        // The record stores paths percent-encoded, so a literal percent sign has to be encoded as
        // well or it would be read back as the start of an escape.
        QTest::newRow("percent") << u"100% done"_s << u"file"_s;
        QTest::newRow("double quote") << u"say \"hi\".txt"_s << u"file"_s;
        QTest::newRow("backslash") << u"back\\slash"_s << u"file"_s;
        QTest::newRow("newline") << u"two\nlines"_s << u"file"_s;
        QTest::newRow("non-ASCII") << u"\u00DCber caf\u00E9 \u2713.txt"_s << u"file"_s;
        QTest::newRow("hidden") << u".hidden"_s << u"file"_s;
        // 250 bytes fit the usual limit of 255 for a file name, but the record's name adds 10 for
        // ".trashinfo" and would reach 260. The name in the Trash therefore has to be shortened.
        QTest::newRow("long name") << QString(250, u'n') << u"file"_s;
        // One byte and 83 characters of three bytes each make 250 again. A plain cut at 245 bytes
        // would fall inside a character, since 1 + 81 * 3 is 244.
        QTest::newRow("long non-ASCII name") << u"a"_s + QString(83, u'\u2713') << u"file"_s;
        QTest::newRow("bundle folder") << u"Some App.app"_s << u"folder"_s;
        // The target doesn't exist, so a check for the item that follows links would call it
        // missing.
        QTest::newRow("dangling link") << u"gone link"_s << u"dangling link"_s;
        QTest::newRow("link to folder") << u"folder link"_s << u"folder link"_s;
    }
    void landsInHomeTrash()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        const QString path = m_folder + u'/' + name;
        const QString target = m_folder + u"/target"_s;
        if (kind == u"file"_s) {
            QVERIFY(writeFile(path, "content of " + name.toUtf8()));
        } else if (kind == u"folder"_s) {
            QVERIFY(QDir().mkpath(path + u"/Contents/MacOS"_s));
            QVERIFY(writeFile(path + u"/Contents/MacOS/app"_s, "binary"));
        } else if (kind == u"dangling link"_s) {
            QVERIFY(::symlink("/nowhere/at/all", QFile::encodeName(path).constData()) == 0);
        } else {
            QVERIFY(QDir().mkpath(target));
            QVERIFY(writeFile(target + u"/kept.txt"_s, "kept"));
            QVERIFY(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0);
        }

        const TrashOutcome outcome = platform::Trash::instance().moveToTrash(path);
        QVERIFY2(outcome.success, qPrintable(outcome.error));
        QVERIFY(outcome.error.isEmpty());
        QVERIFY(!test::isPresent(path));

        const std::optional<test::TrashEntry> entry = entryFor(test::homeTrashFolder(), path);
        QVERIFY(entry);
        QVERIFY(
            QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"_s).match(entry->deletionDate).hasMatch());
        const QString trashed = test::homeTrashFolder() + u"/files/"_s + entry->name;
        // The 10 is the length of ".trashinfo": a name of up to 245 bytes leaves room for its
        // record within 255.
        QVERIFY(QFile::encodeName(entry->name).size() + 10 <= 255);
        if (kind == u"file"_s) {
            QCOMPARE(contentOf(trashed), "content of " + name.toUtf8());
        } else if (kind == u"folder"_s) {
            QCOMPARE(contentOf(trashed + u"/Contents/MacOS/app"_s), QByteArray("binary"));
        } else if (kind == u"dangling link"_s) {
            QCOMPARE(QFile::symLinkTarget(trashed), u"/nowhere/at/all"_s);
        } else {
            // The link itself must have moved, still pointing to the same folder, and that folder
            // must keep its content.
            QCOMPARE(QFile::symLinkTarget(trashed), target);
            QCOMPARE(contentOf(target + u"/kept.txt"_s), QByteArray("kept"));
        }

        // trash-list reads the record as the original location.
        const std::optional<QString> listing = test::trashList();
        QVERIFY2(listing, "trash-list (Debian's trash-cli) could not be run");
        // The space ends the date before the path and the newline ends the entry, so a longer path
        // that merely starts or ends the same doesn't match.
        QVERIFY2(listing->contains(u' ' + path + u'\n'), qPrintable(*listing));
    }

    // A batch ends as the same moves one after another would: the same outcomes, and the same
    // Trash, each item under the same name with its record. Items: "f:" a file, "d:" a folder with a
    // file, "-:" nothing there, "=:" named again (a second mention or an item inside an earlier one).
    void batchEndsAsMovesOneByOne_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("inTrash"); // entries of "files" without a record
        QTest::newRow("files and folders")
            << QStringList {u"d:App.app"_s, u"f:a.plist"_s, u"f:b/c.plist"_s} << QStringList {};
        // The failure in the middle must be reported for that item alone, with the third item
        // treated as if it had been asked for separately.
        QTest::newRow("a missing item among others") << QStringList {u"f:a"_s, u"-:gone"_s, u"f:b"_s} << QStringList {};
        // Both mentions exist when the batch starts, so a batch that checked its items beforehand
        // would expect to move the second one too.
        QTest::newRow("the same item twice") << QStringList {u"f:a"_s, u"=:a"_s, u"f:b"_s} << QStringList {};
        QTest::newRow("an item inside an earlier one")
            << QStringList {u"d:Group"_s, u"=:Group/inner.txt"_s, u"f:after"_s} << QStringList {};
        // Three items want one name, and two orphans block names on the way. The expected names
        // aren't spelled out: the side that moves one by one sets them.
        QTest::newRow("names taken in the Trash")
            << QStringList {u"f:x/report.txt"_s, u"f:y/report.txt"_s, u"f:z/report.txt"_s}
            << QStringList {u"report.txt"_s, u"report.3.txt"_s};
    }
    void batchEndsAsMovesOneByOne()
    {
        QFETCH(QStringList, items);
        QFETCH(QStringList, inTrash);
        const unsigned uid = unsigned(::geteuid());
        QList<QList<TrashOutcome>> outcomes;
        QList<QStringList> trashes;
        // The order matters below: index 0 holds the results of single moves and index 1 those of
        // the batch.
        for (const QString &side : {u"one"_s, u"batch"_s}) {
            const QString root = m_folder + u'/' + side;
            const QString trash = root + u"/share/Trash"_s;
            QVERIFY(QDir().mkpath(trash + u"/files"_s) && QDir().mkpath(trash + u"/info"_s));
            for (const QString &name : std::as_const(inTrash))
                QVERIFY(writeFile(trash + u"/files/"_s + name, "orphan"));
            QList<platform::TrashRequest> requests;
            for (const QString &item : std::as_const(items)) {
                // Drops the two characters of the kind, so "f:x/report.txt" becomes x/report.txt
                // under this side's own items folder.
                const QString path = root + u"/items/"_s + item.mid(2);
                QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
                // The item's own text is its content, which tells files of the same name apart
                // once they are in the Trash. Items marked "-:" or "=:" create nothing here.
                if (item.startsWith(u"f:"_s))
                    QVERIFY(writeFile(path, item.toUtf8()));
                if (item.startsWith(u"d:"_s))
                    QVERIFY(QDir().mkpath(path) && writeFile(path + u"/inner.txt"_s, item.toUtf8()));
                requests.append(platform::TrashRequest {path});
            }
            FreedesktopTrash trashOf(TrashOwner {uid, root + u"/share"_s});
            QList<TrashOutcome> done;
            if (side == u"one"_s) {
                for (const platform::TrashRequest &request : std::as_const(requests))
                    done.append(trashOf.moveToTrash(request.path));
            } else {
                done = trashOf.moveAllToTrash(requests);
            }
            outcomes.append(done);
            // Each entry: its name in "files", where its record says it was, what it holds.
            QStringList entries;
            for (const test::TrashEntry &entry : test::trashEntries(trash)) {
                const QString held = trash + u"/files/"_s + entry.name;
                // The side's root is cut from the recorded path so that both sides can be
                // compared. A file a.plist kept under its own name gives "a.plist <-
                // /items/a.plist: f:a.plist".
                entries.append(entry.name + u" <- "_s + entry.recordedPath.mid(root.size()) + u": "_s
                               + QString::fromUtf8(contentOf(QFileInfo(held).isDir() ? held + u"/inner.txt"_s : held)));
            }
            entries.sort();
            trashes.append(entries);
            // Nothing but the two standard folders may remain, so whatever the batch noted down
            // for itself in the Trash folder has to be gone by its end.
            QCOMPARE(QDir(trash).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     (QStringList {u"files"_s, u"info"_s}));
            // Entries are found through their records, so this count catches an item in `files`
            // that has none, apart from the planted orphans.
            QCOMPARE(QDir(trash + u"/files"_s).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                     entries.size() + inTrash.size());
        }
        // One outcome for each request, failures included, in the order asked; the loop below
        // relies on this size.
        QCOMPARE(outcomes.at(1).size(), items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            QCOMPARE(outcomes.at(1).at(i).success, outcomes.at(0).at(i).success);
            // The two sides have different roots, so this equality also requires messages that
            // don't spell out the full path.
            QCOMPARE(outcomes.at(1).at(i).error, outcomes.at(0).at(i).error);
            QCOMPARE(outcomes.at(1).at(i).needsAuthorization, outcomes.at(0).at(i).needsAuthorization);
        }
        QCOMPARE(trashes.at(1), trashes.at(0));
    }

    // What runs before an item's move sees the items before it in the Trash and its own in place,
    // and what it changes counts: an item it takes away stays out, one it lays down moves.
    void stepBeforeAMoveRunsJustBeforeIt()
    {
        const QString root = m_folder + u"/items"_s;
        const QString trash = m_folder + u"/share/Trash"_s;
        QVERIFY(QDir().mkpath(root));
        QVERIFY(writeFile(root + u"/first"_s, "1") && writeFile(root + u"/agent.plist"_s, "2")
                && writeFile(root + u"/taken"_s, "3"));
        QStringList seen;
        // The steps capture locals by reference, which holds because they run inside
        // moveAllToTrash(). The last item doesn't exist yet when the batch starts.
        const QList<platform::TrashRequest> requests {
            {root + u"/first"_s},
            {root + u"/agent.plist"_s,
             [&] {
                 seen.append(u"first %1, agent %2"_s.arg(
                     test::isPresent(root + u"/first"_s) ? u"in place"_s : u"gone"_s,
                     test::isPresent(root + u"/agent.plist"_s) ? u"in place"_s : u"gone"_s));
                 // Takes a later item away in the middle of the batch. Had the batch settled
                 // beforehand which items exist, it would still count on this one.
                 QFile::rename(root + u"/taken"_s, m_folder + u"/elsewhere"_s);
             }},
            {root + u"/taken"_s},
            {root + u"/laid"_s, [&] { writeFile(root + u"/laid"_s, "4"); }},
        };
        const QList<TrashOutcome> outcomes
            = FreedesktopTrash(TrashOwner {unsigned(::geteuid()), m_folder + u"/share"_s}).moveAllToTrash(requests);
        // A single entry also shows that the step ran once.
        QCOMPARE(seen, (QStringList {u"first gone, agent in place"_s}));
        QCOMPARE(outcomes.size(), 4);
        // The fourth move succeeds after the third has failed, so one missing item doesn't end the
        // batch.
        QVERIFY(outcomes.at(0).success && outcomes.at(1).success && outcomes.at(3).success);
        QVERIFY2(!outcomes.at(2).success && outcomes.at(2).error.contains(u"doesn\u2019t exist"_s),
                 qPrintable(outcomes.at(2).error));
        QCOMPARE(contentOf(m_folder + u"/elsewhere"_s), QByteArray("3"));
        QStringList recorded;
        for (const test::TrashEntry &entry : test::trashEntries(trash)) {
            QVERIFY(test::isPresent(trash + u"/files/"_s + entry.name));
            recorded.append(entry.recordedPath.mid(root.size() + 1));
        }
        recorded.sort();
        // No record for "taken" may be left, even though the item was still there when the batch
        // began.
        QCOMPARE(recorded, (QStringList {u"agent.plist"_s, u"first"_s, u"laid"_s}));
    }

    // Records are removed only when a dead batch's journal names them: a batch that is alive (here
    // stopped with its records durable) keeps its own, and a record without its item that some
    // other program left is not ours to remove.
    void onlyDeadBatchesRecordsAreSwept()
    {
        const QString dataHome = m_folder + u"/share"_s;
        const QString trash = dataHome + u"/Trash"_s;
        QVERIFY(QDir().mkpath(trash + u"/files"_s) && QDir().mkpath(trash + u"/info"_s));
        // A well-formed record whose item still lies in its old place. By its look it can't be
        // told from the records of an unfinished batch, so a sweep that went by missing items
        // would remove it.
        const QByteArray foreign
            = "[Trash Info]\nPath=" + QFile::encodeName(m_folder) + "/kept\nDeletionDate=2020-01-01T00:00:00\n";
        QVERIFY(writeFile(trash + u"/info/kept.trashinfo"_s, foreign));
        QVERIFY(writeFile(m_folder + u"/kept"_s, "someone else's, being moved"));
        QStringList items;
        for (const QString &name : {u"a"_s, u"b"_s, u"c"_s}) {
            items.append(m_folder + u'/' + name);
            QVERIFY(writeFile(items.last(), name.toUtf8()));
        }
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments(QStringList {u"--kestrune-scenario"_s, u"batchThatStops"_s, dataHome} + items);
        child.start();
        QVERIFY(child.waitForStarted());
        // Reads one letter from /proc and gives an empty array when the process can't be looked
        // up.
        const auto state = [&child] {
            QFile stat(u"/proc/%1/stat"_s.arg(child.processId()));
            if (!stat.open(QIODevice::ReadOnly))
                return QByteArray();
            // "pid (name) S ...": the state follows the name's closing parenthesis.
            const QByteArray line = stat.readAll();
            // The last ") " is searched for because a program's name may contain one too: in "41
            // (a) b) S 1" the first would give "b" and the last gives "S".
            return line.mid(line.lastIndexOf(") ") + 2, 1);
        };
        QElapsedTimer waited;
        waited.start();
        // The parent polls because QProcess has no signal for a child that stops. After a minute
        // the loop gives up and the comparison below fails.
        while (state() != "T" && waited.elapsed() < 60000)
            QThread::msleep(10);
        QCOMPARE(state(), QByteArray("T"));
        const auto recordNames = [&trash] {
            QStringList names = QDir(trash + u"/info"_s).entryList(QDir::Files | QDir::Hidden);
            names.sort();
            return names;
        };
        const QStringList all {u"a.trashinfo"_s, u"b.trashinfo"_s, u"c.trashinfo"_s, u"kept.trashinfo"_s};
        // All three records exist before the first rename, which is the state that a crash at this
        // point would leave behind.
        QCOMPARE(recordNames(), all);

        // Another move opens the Trash while the batch lives.
        QVERIFY(writeFile(m_folder + u"/other"_s, "other"));
        // Kept for both moves, so the later sweep can't depend on a new object being built after
        // the child has died.
        FreedesktopTrash mine(TrashOwner {unsigned(::geteuid()), dataHome});
        // The move has to succeed beside the stopped batch, so it can't wait for that batch to
        // finish.
        QVERIFY(mine.moveToTrash(m_folder + u"/other"_s).success);
        QCOMPARE(recordNames(), all + QStringList {u"other.trashinfo"_s});

        // SIGKILL also ends a stopped process. waitForFinished() then collects it, so that the
        // batch is really dead before the next move looks.
        child.kill();
        QVERIFY(child.waitForFinished());
        QVERIFY(writeFile(m_folder + u"/last"_s, "last"));
        QVERIFY(mine.moveAllToTrash({platform::TrashRequest {m_folder + u"/last"_s}}).at(0).success);
        // The next batch has removed a, b and c, while the foreign record and the one of the
        // finished move remain.
        QCOMPARE(recordNames(), (QStringList {u"kept.trashinfo"_s, u"last.trashinfo"_s, u"other.trashinfo"_s}));
        QCOMPARE(contentOf(trash + u"/info/kept.trashinfo"_s), foreign);
        // The items were never renamed, so each still holds its own name as content: the sweep
        // takes records and leaves items alone.
        for (const QString &path : std::as_const(items))
            QCOMPARE(contentOf(path), path.section(u'/', -1).toUtf8());
        QCOMPARE(QDir(trash).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList {u"files"_s, u"info"_s}));
    }

    void collisionsGetUniqueNames()
    {
        const QString trash = test::homeTrashFolder();
        QVERIFY(QDir().mkpath(trash + u"/files"_s));
        QVERIFY(QDir().mkpath(trash + u"/info"_s));
        // An entry without a record (from a crash or another program) and a record without an entry.
        QVERIFY(writeFile(trash + u"/files/report.txt"_s, "orphan"));
        QVERIFY(writeFile(trash + u"/info/report.2.txt.trashinfo"_s, "[Trash Info]\nPath=/stale\n"));
        QStringList paths;
        for (const QString &folder : {u"a"_s, u"b"_s, u"c"_s}) {
            QVERIFY(QDir().mkpath(m_folder + u'/' + folder));
            paths.append(m_folder + u'/' + folder + u"/report.txt"_s);
            QVERIFY(writeFile(paths.last(), folder.toUtf8()));
        }
        for (const QString &path : std::as_const(paths)) {
            const TrashOutcome outcome = platform::Trash::instance().moveToTrash(path);
            QVERIFY2(outcome.success, qPrintable(outcome.error));
        }
        QCOMPARE(contentOf(trash + u"/files/report.txt"_s), QByteArray("orphan"));
        QCOMPARE(contentOf(trash + u"/info/report.2.txt.trashinfo"_s), QByteArray("[Trash Info]\nPath=/stale\n"));
        QSet<QString> names;
        // Each file holds the name of its folder, so .../a/report.txt must be found with the
        // content "a" under whatever name it was given.
        for (const QString &path : std::as_const(paths)) {
            const std::optional<test::TrashEntry> entry = entryFor(trash, path);
            QVERIFY(entry);
            QCOMPARE(contentOf(trash + u"/files/"_s + entry->name), path.section(u'/', -2, -2).toUtf8());
            names.insert(entry->name);
        }
        QCOMPARE(names.size(), 3);
        // One name is blocked in `files` and the other in `info`: a name is free when it is unused
        // in both.
        QVERIFY(!names.contains(u"report.txt"_s));
        QVERIFY(!names.contains(u"report.2.txt"_s));
    }

    void createsMissingDataFolder()
    {
        // Several levels are missing here, not just the Trash folder itself.
        const QString dataHome = m_folder + u"/fresh/.local/share"_s;
        QVERIFY(writeFile(m_folder + u"/item"_s, "item"));
        const TrashOutcome outcome
            = FreedesktopTrash(TrashOwner {unsigned(::geteuid()), dataHome}).moveToTrash(m_folder + u"/item"_s);
        QVERIFY2(outcome.success, qPrintable(outcome.error));
        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(dataHome + u"/Trash"_s).constData(), &status), 0);
        // The Trash is for its owner alone, whatever the umask of the process would allow.
        QCOMPARE(status.st_mode & 0777, mode_t(0700));
        const std::optional<QString> listing = test::trashList(environmentWithDataHome(dataHome));
        QVERIFY(listing);
        QVERIFY2(listing->contains(u' ' + m_folder + u"/item\n"_s), qPrintable(*listing));
    }

    void recordsRealLocation()
    {
        QVERIFY(QDir().mkpath(m_folder + u"/real/inner"_s));
        QVERIFY(::symlink("real", QFile::encodeName(m_folder + u"/alias"_s).constData()) == 0);
        QVERIFY(writeFile(m_folder + u"/real/a.txt"_s, "a"));
        QVERIFY(writeFile(m_folder + u"/real/b.txt"_s, "b"));
        // The folder `inner` has to exist for the ".." to resolve. The record must show the plain
        // path without that detour.
        QVERIFY(platform::Trash::instance().moveToTrash(m_folder + u"/real/inner/../b.txt"_s).success);
        QVERIFY(entryFor(test::homeTrashFolder(), m_folder + u"/real/b.txt"_s));
        // An item named through a linked folder is elsewhere than it was shown: it stays.
        const TrashOutcome linked = platform::Trash::instance().moveToTrash(m_folder + u"/alias/a.txt"_s);
        QVERIFY(!linked.success);
        QVERIFY2(linked.error.contains(u"reached through a link"_s), qPrintable(linked.error));
        // Neither the file behind the link nor the link itself may have moved.
        QVERIFY(test::isPresent(m_folder + u"/real/a.txt"_s));
        QVERIFY(test::isPresent(m_folder + u"/alias"_s));
    }

    // "%1" stands for the temporary folder, whose path isn't known yet: Qt Test fills the table
    // before it calls init() for a row.
    void refusesWhatIsNotAnItem_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QString() << u"not an absolute path"_s;
        QTest::newRow("relative") << u"some/file"_s << u"not an absolute path"_s;
        QTest::newRow("root") << u"/"_s << u"not an item inside a folder"_s;
        // This and the next row would name the folder itself or its parent, so the last part of a
        // path must be a real name.
        QTest::newRow("dot") << u"%1/."_s << u"not an item inside a folder"_s;
        QTest::newRow("dot dot") << u"%1/.."_s << u"not an item inside a folder"_s;
        QTest::newRow("missing") << u"%1/missing"_s << u"doesn\u2019t exist"_s;
        QTest::newRow("missing parent") << u"%1/none/missing"_s << u"doesn\u2019t exist"_s;
        // The system reports a path below a file with another error than a missing one, but the
        // user gets the same reason.
        QTest::newRow("below a file") << u"%1/file/child"_s << u"doesn\u2019t exist"_s;
        // Cut at the NUL, this would name "sub/kept".
        QTest::newRow("NUL character") << u"%1/sub"_s + QChar(u'\0') + u"x/kept"_s << u"NUL"_s;
    }
    void refusesWhatIsNotAnItem()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QVERIFY(writeFile(m_folder + u"/file"_s, "file"));
        QVERIFY(QDir().mkpath(m_folder + u"/sub"_s));
        QVERIFY(writeFile(m_folder + u"/sub/kept"_s, "kept"));
        if (path.contains(u"%1"_s))
            path.replace(u"%1"_s, m_folder);
        const TrashOutcome outcome = platform::Trash::instance().moveToTrash(path);
        QVERIFY(!outcome.success);
        QVERIFY2(outcome.error.contains(reason), qPrintable(outcome.error));
        QVERIFY(outcome.error.contains(u"couldn\u2019t be moved to the Trash"_s));
        QVERIFY(test::isPresent(m_folder + u"/file"_s));
        QVERIFY(test::isPresent(m_folder + u"/sub/kept"_s));
        // Matters for the two dot rows, where a path taken literally would have moved the whole
        // folder.
        QVERIFY(test::isPresent(m_folder));
    }

    void samePathTwice()
    {
        const QString path = m_folder + u"/twice.txt"_s;
        QVERIFY(writeFile(path, "once"));
        QVERIFY(platform::Trash::instance().moveToTrash(path).success);
        const TrashOutcome second = platform::Trash::instance().moveToTrash(path);
        QVERIFY(!second.success);
        QVERIFY(second.error.contains(u"doesn\u2019t exist"_s));
        // The failed second move must leave the first one's record in place and add no other.
        QVERIFY(entryFor(test::homeTrashFolder(), path));
    }

    void unusableHomeTrash_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("Trash is a file") << u"trash file"_s;
        QTest::newRow("files is a file") << u"files file"_s;
        // If the link were followed, records would be written into a folder outside the Trash;
        // `elsewhere` has to stay empty to show that they aren't.
        QTest::newRow("info is a link") << u"info link"_s;
        QTest::newRow("data folder is a file") << u"data file"_s;
    }
    void unusableHomeTrash()
    {
        QFETCH(QString, layout);
        const QString dataHome = m_folder + u"/data"_s;
        const QString trash = dataHome + u"/Trash"_s;
        const QString elsewhere = m_folder + u"/elsewhere"_s;
        QVERIFY(QDir().mkpath(elsewhere));
        if (layout == u"data file"_s) {
            QVERIFY(writeFile(dataHome, "file"));
        } else if (layout == u"trash file"_s) {
            QVERIFY(QDir().mkpath(dataHome));
            QVERIFY(writeFile(trash, "file"));
        } else if (layout == u"files file"_s) {
            QVERIFY(QDir().mkpath(trash + u"/info"_s));
            QVERIFY(writeFile(trash + u"/files"_s, "file"));
        } else {
            QVERIFY(QDir().mkpath(trash + u"/files"_s));
            QVERIFY(
                ::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(trash + u"/info"_s).constData())
                == 0);
        }
        const QString item = m_folder + u"/item.txt"_s;
        QVERIFY(writeFile(item, "stays"));
        const TrashOutcome outcome = FreedesktopTrash(TrashOwner {unsigned(::geteuid()), dataHome}).moveToTrash(item);
        QVERIFY(!outcome.success);
        // The message must blame the Trash folder and not the item, which is perfectly movable.
        QVERIFY2(outcome.error.contains(u"Trash folder"_s), qPrintable(outcome.error));
        QCOMPARE(contentOf(item), QByteArray("stays"));
        QVERIFY(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void trashInsideTheItem()
    {
        const QString folder = m_folder + u"/holder"_s;
        // The Trash would be created inside the very folder to be moved, and a folder can't be
        // renamed into itself.
        QVERIFY(QDir().mkpath(folder + u"/data"_s));
        const TrashOutcome outcome
            = FreedesktopTrash(TrashOwner {unsigned(::geteuid()), folder + u"/data"_s}).moveToTrash(folder);
        QVERIFY(!outcome.success);
        QVERIFY2(outcome.error.contains(u"inside it"_s), qPrintable(outcome.error));
        QVERIFY(test::isPresent(folder + u"/data"_s));
    }

    // Names that are not UTF-8 cannot be spelled as path text: such a path names another item
    // (or none), while a folder that holds one is moved with the name intact.
    void namesThatAreNotUtf8()
    {
        // The byte \xE9 followed by a dot isn't valid UTF-8, so the name can't be held in a
        // QString; the test works on bytes with system calls from here on.
        const QByteArray folder = QFile::encodeName(m_folder + u"/mixed"_s);
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        const QByteArray raw = folder + "/caf\xE9.txt";
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "latin-1", 7), ssize_t(7));
        ::close(fd);

        // Decoding replaces the odd byte, so encoding the text again gives a different name, under
        // which nothing exists.
        const QString lossy = QFile::decodeName(raw);
        const TrashOutcome wrong = platform::Trash::instance().moveToTrash(lossy);
        QVERIFY(!wrong.success);
        struct stat status = {};
        QCOMPARE(::lstat(raw.constData(), &status), 0);

        // Renaming the folder leaves the entries in it alone, so the name inside needs no spelling
        // out.
        QVERIFY(platform::Trash::instance().moveToTrash(m_folder + u"/mixed"_s).success);
        const std::optional<test::TrashEntry> entry = entryFor(test::homeTrashFolder(), m_folder + u"/mixed"_s);
        QVERIFY(entry);
        const QByteArray moved
            = QFile::encodeName(test::homeTrashFolder() + u"/files/"_s + entry->name) + "/caf\xE9.txt";
        // The result is kept and checked after the unlink, because a failed check would return
        // before the clean-up.
        const int found = ::lstat(moved.constData(), &status);
        // Qt cannot remove a name it cannot spell, so the test home would stay behind.
        ::unlink(moved.constData());
        QCOMPARE(found, 0);
        QCOMPARE(qint64(status.st_size), qint64(7));
    }

    void otherVolume()
    {
        struct stat home = {};
        struct stat shm = {};
        QVERIFY(::stat(QFile::encodeName(test::TestEnvironment::home()).constData(), &home) == 0);
        // A separate device is the point of the test: a rename can't cross from one volume to
        // another, so the item needs a Trash on its own.
        if (::stat("/dev/shm", &shm) != 0 || shm.st_dev == home.st_dev || ::access("/dev/shm", W_OK) != 0)
            QSKIP("/dev/shm is not a separate, writable volume here");
        QTemporaryDir volumeFolder(u"/dev/shm/kestrune-trash-XXXXXX"_s);
        QVERIFY(volumeFolder.isValid());
        // This Trash is shared with whatever else uses the volume, so a unique name makes sure
        // that the entry cleaned up below is the test's own.
        const QString name = u"volume-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces) + u".txt"_s;
        const QString item = volumeFolder.path() + u'/' + name;
        QVERIFY(writeFile(item, "on the other volume"));

        const TrashOutcome outcome = platform::Trash::instance().moveToTrash(item);
        const QString volumeTrash = u"/dev/shm/.Trash-"_s + QString::number(::geteuid());
        // The prefix is cut off because a volume's records are relative to its root.
        const std::optional<test::TrashEntry> entry = entryFor(volumeTrash, item.mid(qstrlen("/dev/shm/")));
        const std::optional<QString> listing = test::trashList();
        // Leave the shared volume as it was, whatever the checks say.
        if (entry) {
            QFile::remove(volumeTrash + u"/files/"_s + entry->name);
            QFile::remove(volumeTrash + u"/info/"_s + entry->name + u".trashinfo"_s);
        }
        // rmdir removes empty folders alone, so a Trash that holds other items survives. The inner
        // folders go first, as the outer one must be empty by then.
        for (const QString &folder : {volumeTrash + u"/files"_s, volumeTrash + u"/info"_s, volumeTrash})
            ::rmdir(QFile::encodeName(folder).constData());

        QVERIFY2(outcome.success, qPrintable(outcome.error));
        QVERIFY(!test::isPresent(item));
        QVERIFY(entry);
        // Nothing may have been recorded in the home Trash, which would mean a copy across
        // volumes.
        QVERIFY(!entryFor(test::homeTrashFolder(), item));
        QVERIFY(listing);
        QVERIFY2(listing->contains(u' ' + item + u'\n'), qPrintable(*listing));
    }

    void fullDiskAndVolumesWithoutTrash()
    {
        if (QStandardPaths::findExecutable(u"unshare"_s).isEmpty())
            QSKIP("unshare (util-linux) is not installed");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"KESTRUNE_TEST_KEEP_HOME"_s, u"1"_s);
        child.setProcessEnvironment(environment);
        // Private propagation keeps the scenario's mounts from showing up outside its namespace.
        child.start(u"unshare"_s,
                    {u"--mount"_s, u"--propagation"_s, u"private"_s, QCoreApplication::applicationFilePath(),
                     u"--kestrune-scenario"_s, u"privateVolumes"_s, m_folder});
        QVERIFY(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        // unshare itself fails where the user may not create a namespace. That, like a refused
        // first mount, says nothing about the Trash, so the test is skipped.
        if (child.exitCode() != 0 || output.startsWith(u"SKIP"_s))
            QSKIP(qPrintable(u"no private mount namespace with tmpfs here: "_s + output
                             + QString::fromUtf8(child.readAllStandardError())));
        QVERIFY2(!output.contains(u"FAIL"_s), qPrintable(output));
        // Guards against a run that ended early without a FAIL; the number must match the cases in
        // privateVolumes.
        QCOMPARE(output.count(u"ok "_s), 5);
    }

    // Refusals that root never sees, from a child that runs as "nobody".
    void refusedByTheSystem_data()
    {
        QTest::addColumn<QString>("setup");
        // True where the item's folder is what stands in the way, and false where it is the user's
        // own Trash, for which no rights are to be asked.
        QTest::addColumn<bool>("needsAuthorization");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder of another user") << u"root folder"_s << true << u"permission"_s;
        QTest::newRow("sticky folder, item of another user") << u"sticky"_s << true << u"permission"_s;
        QTest::newRow("Trash records not writable") << u"read-only info"_s << false << u"record"_s;
        QTest::newRow("Trash files not writable") << u"read-only files"_s << false << u"Trash folder"_s;
        // The child can't even look the item up, yet the answer must be about permission and not
        // that the item doesn't exist.
        QTest::newRow("folder cannot be searched") << u"closed folder"_s << true << u"permission"_s;
    }
    void refusedByTheSystem()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to set up another user's folders");
        QFETCH(QString, setup);
        QFETCH(bool, needsAuthorization);
        QFETCH(QString, reason);
        const unsigned uid = test::unprivilegedUserId();
        const unsigned gid = test::unprivilegedGroupId();
        const QString home = m_folder + u"/home"_s;
        const QString dataHome = home + u"/.local/share"_s;
        QVERIFY(QDir().mkpath(dataHome + u"/Trash/info"_s));
        QVERIFY(QDir().mkpath(dataHome + u"/Trash/files"_s));
        QVERIFY(QDir().mkpath(m_folder + u"/own"_s));
        // The folders were made by root, so they are handed over as a tree, including the hidden
        // .local.
        QVERIFY(changeOwnerOfTree(home, uid, gid));
        QVERIFY(changeOwnerOfTree(m_folder + u"/own"_s, uid, gid));
        QString item;
        if (setup == u"root folder"_s || setup == u"closed folder"_s) {
            QVERIFY(QDir().mkpath(m_folder + u"/system"_s));
            item = m_folder + u"/system/item.txt"_s;
            QVERIFY(writeFile(item, "root's"));
            if (setup == u"closed folder"_s)
                QVERIFY(::chmod(QFile::encodeName(m_folder + u"/system"_s).constData(), 0700) == 0);
        } else if (setup == u"sticky"_s) {
            QVERIFY(QDir().mkpath(m_folder + u"/shared"_s));
            // Anyone may create files here, but the sticky bit lets just the owner of an item or
            // of the folder rename it, and both are root.
            QVERIFY(::chmod(QFile::encodeName(m_folder + u"/shared"_s).constData(), 01777) == 0);
            item = m_folder + u"/shared/item.txt"_s;
            QVERIFY(writeFile(item, "root's"));
        } else {
            item = m_folder + u"/own/item.txt"_s;
            // The content is the same as in the other layouts, though the file is then given to
            // the user, so that one comparison at the end fits every row.
            QVERIFY(writeFile(item, "root's"));
            QVERIFY(changeOwner(item, uid, gid));
            const QString readOnly = setup == u"read-only info"_s ? u"/Trash/info"_s : u"/Trash/files"_s;
            // Mode 0500 lets the owner enter and list the folder but not add anything to it.
            QVERIFY(::chmod(QFile::encodeName(dataHome + readOnly).constData(), 0500) == 0);
        }
        QVERIFY(test::makeTraversableForEveryone(m_folder));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, home);
        environment.insert(u"XDG_DATA_HOME"_s, dataHome);
        const test::ChildResult child = test::runUnprivileged(u"moveToTrash"_s, {item}, environment);
        QCOMPARE(child.exitCode, 0);
        const QList<ChildOutcome> outcomes = parseOutcomes(child.output);
        QCOMPARE(outcomes.size(), 1);
        QVERIFY(!outcomes.first().success);
        QCOMPARE(outcomes.first().needsAuthorization, needsAuthorization);
        QVERIFY2(outcomes.first().error.contains(reason), qPrintable(outcomes.first().error));
        // This process runs as root, so it can read the item in the closed folder as well.
        QCOMPARE(contentOf(item), QByteArray("root's"));
        // Where `files` can't be written, a record that was already made has to be taken back, so
        // that none is left without its item.
        QVERIFY(QDir(dataHome + u"/Trash/info"_s).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        QVERIFY(QDir(dataHome + u"/Trash/files"_s).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
};

KESTRUNE_TEST_MAIN(TrashTest)

#include "tst_trash.moc"
