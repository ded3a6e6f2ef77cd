/*
 * Checks UninstallViewModel from its change signals to whole uninstalls on a made-up Mac tree.
 * MacTree builds that tree in a temporary folder and replaces the platform services with doubles
 * that write to one event log, to which the launch control script appends as well. An uninstall is
 * therefore checked as one sequence of events, together with the counts and results of its
 * summary. The model's coroutines are started first and awaited later, which lets a test look at
 * the state in between or delete the model. The running application is a copy of a system program
 * started from inside the bundle.
 */
#include "base/localization.h"
#include "catalogue/installedapp.h"
#include "discovery/relatedfilesfinder.h"
#include "platform/authorizedtrash.h"
#include "platform/locations.h"
#include "platform/mainbundle.h"
#include "platform/recycler.h"
#include "platform/trash.h"
#include "removal/uninstallviewmodel.h"
#include "support/await.h"
#include "support/testmain.h"
#include "support/trashreader.h"
#include "support/treebuilder.h"
#include "support/unprivileged.h"

#include <memory>
#include <mutex>

#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace kestrune;
using Summary = UninstallViewModel::ZapSummary;

namespace {

// One related item of a table row. Paths are Mac paths: "/Library/…" lies under the platform root,
// "~/…" under the home folder.
struct Item
{
    // Written as in the tables; MacTree::path() turns it into the real location.
    QString path;
    RelatedFile::Kind kind = RelatedFile::Kind::caches;
    bool isSelected = true;
    // Also leaves the size unknown in relatedFile(), as for an item whose content cannot be read.
    bool isAccessRestricted = false;
    std::optional<QString> label;
    bool exists = true; // false: the item vanished before the uninstall
    bool refused = false; // the Trash will not take it
};

// An existing item without a label that the Trash will take. Aggregate initialisation goes by
// position, so a new field in Item has to be fitted in here and in agent().
Item plain(const QString &path, bool selected = true)
{
    return Item {path, RelatedFile::Kind::caches, selected, false, std::nullopt, true, false};
}

// The label is wrapped in an optional whatever its text, so a row that wants an agent without a
// label must reset the field itself.
Item agent(const QString &path, const QString &label)
{
    return Item {path, RelatedFile::Kind::launchAgent, true, false, label, true, false};
}

// The events of one uninstall in the order they happened: Trash moves, recycle batches, authorised moves and
// the launch control tool's calls, all appended to one file.
class EventLog final
{
public:
    // Both folders are expected without a trailing slash, because shown() adds one before it
    // compares.
    EventLog(QString file, QString root, QString home)
        : m_file(std::move(file)), m_root(std::move(root)), m_home(std::move(home))
    { }

    const QString &file() const { return m_file; }

    // Turns real paths back into table paths: with the home folder /t/home, /t/home/Library/x
    // becomes ~/Library/x, and with the root /t/root, /t/root/Applications/A.app becomes
    // /Applications/A.app. The added slash keeps /t/home2 from matching /t/home. A path outside
    // both is returned unchanged.
    QString shown(const QString &path) const
    {
        if (path.startsWith(m_home + u'/'))
            return u'~' + path.mid(m_home.size());
        if (path.startsWith(m_root + u'/'))
            return path.mid(m_root.size());
        return path;
    }

    void append(const QString &event)
    {
        // The services may be called from more than one thread, and this keeps their lines whole
        // and in order. The lock does not reach the launch control script, which is a separate
        // process.
        const std::lock_guard lock(m_mutex);
        // Opened and closed for each event: the line is on disk before the next step starts, so a
        // line the script appends afterwards lands behind it.
        QFile log(m_file);
        if (log.open(QIODevice::Append))
            log.write(event.toUtf8() + '\n');
    }

    // A log file that does not exist gives an empty list, the same as no events. No lock is taken
    // here, so read the log once the task under test has been awaited.
    QStringList events() const
    {
        QFile log(m_file);
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
        for (QString &line : lines) {
            // The launch control tool sees real paths and the numeric user id.
            line.replace(u"gui/%1/"_s.arg(::getuid()), u"gui/UID/"_s);
        }
        return lines;
    }

private:
    std::mutex m_mutex;
    QString m_file;
    QString m_root;
    QString m_home;
};

// The real Trash, recording every move and refusing the items it is told to refuse.
class RecordingTrash final : public platform::Trash
{
public:
    explicit RecordingTrash(EventLog &log) : m_log(log) { }

    // Real paths, compared as text, so a path must be entered exactly as the model will hand it
    // over.
    QSet<QString> refused;

    platform::TrashOutcome moveToTrash(const QString &path) override
    {
        // Recorded before the refusal is looked up: a refused item leaves a "trash" event too, and
        // the tables expect it.
        m_log.append(u"trash "_s + m_log.shown(path));
        if (refused.contains(path))
            return platform::TrashOutcome {false, u"The item is held by the test."_s, true};
        return m_real.moveToTrash(path);
    }

    // The batch as the Trash is handed it; its items then move one by one as above.
    QList<platform::TrashOutcome> moveAllToTrash(const QList<platform::TrashRequest> &requests) override
    {
        QStringList shown;
        for (const platform::TrashRequest &request : requests)
            shown.append(m_log.shown(request.path));
        m_log.append(u"batch "_s + shown.join(u", "_s));
        // The base class does the batch on this object, so its single moves come back through
        // moveToTrash() above. Handing the batch to m_real would lose the "trash" lines and the
        // refusals.
        return platform::Trash::moveAllToTrash(requests);
    }

private:
    // Held by reference, so the log has to outlive the double; MacTree declares it before the
    // overrides for that reason.
    EventLog &m_log;
    platform::FreedesktopTrash m_real;
};

// The workspace recycle as the platform does it (each item through the Trash), recorded as a batch.
class RecordingRecycler final : public platform::Recycler
{
public:
    explicit RecordingRecycler(EventLog &log) : m_log(log) { }

    std::optional<QString> recycle(const QStringList &paths) override
    {
        QStringList shown;
        for (const QString &path : paths)
            shown.append(m_log.shown(path));
        // The batch is written before its items move, so its line stands in front of the "trash"
        // lines it causes.
        m_log.append(u"recycle "_s + shown.join(u", "_s));
        std::optional<QString> error;
        for (const QString &path : paths) {
            // Goes through the installed Trash, which is the RecordingTrash under a MacTree.
            // Recycled items therefore also leave "trash" events and can be refused.
            const platform::TrashOutcome outcome = platform::Trash::instance().moveToTrash(path);
            // The first error is kept and the loop goes on: with a refused first item and a
            // movable second one, the second still moves and the first one's message is returned.
            if (!outcome.success && !error)
                error = outcome.error;
        }
        return error;
    }

private:
    EventLog &m_log;
};

// The administrator declines: the authorised move is recorded and moves nothing.
class DecliningAuthorizedTrash final : public platform::AuthorizedTrash
{
public:
    explicit DecliningAuthorizedTrash(EventLog &log) : m_log(log) { }

    std::optional<QString> move(const QStringList &paths) override
    {
        QStringList shown;
        for (const QString &path : paths)
            shown.append(m_log.shown(path));
        m_log.append(u"authorised "_s + shown.join(u", "_s));
        // This text has to reach the results: the tables expect "User canceled." for what stays,
        // not the message the recycle gave before.
        return u"User canceled."_s;
    }

private:
    EventLog &m_log;
};

// Shared by the launch control script and the tables. An agent with this label is the one whose
// unload fails.
const QString failingLabel = u"com.example.failing"_s;

// A Mac-layout tree and a home folder under a temporary folder, the platform pointed at them, with a
// stand-in launch control tool and recording doubles of the Trash, the recycle request and the authorised move.
// Moved items land in the real Trash of the test's HOME, on the same volume.
class MacTree final
{
public:
    // Members are initialised in the order they are declared, not as listed here: the folder comes
    // first, then the two trees, then the log that names them, and last the overrides whose
    // doubles hold the log.
    MacTree()
        : m_rootFolder(QDir::tempPath() + u"/kestrune-uninstall-XXXXXX"_s)
        , root(m_rootFolder.path() + u"/root"_s)
        , home(m_rootFolder.path() + u"/home"_s)
        , log(m_rootFolder.path() + u"/events.log"_s, root.root(), home.root())
        , m_locations(std::make_unique<platform::FixedLocations>(root.root(), home.root()))
        , m_trash(std::make_unique<RecordingTrash>(log))
        , m_recycler(std::make_unique<RecordingRecycler>(log))
        , m_authorized(std::make_unique<DecliningAuthorizedTrash>(log))
    {
        root.makeFolder(u"Applications"_s);
        // %1 is the log file and %2 the failing label; arg() leaves the %s for the shell's printf.
        // For "bootout gui/501/com.example.failing" the second argument matches the pattern, so
        // the script exits with 3. The event is written before that, so a failed unload shows in
        // the log as well.
        const QString tool = u"#!/bin/sh\n"
                             "printf 'launchctl %s\\n' \"$*\" >> '%1'\n"
                             "case \"$2\" in */%2) echo 'Boot-out failed: 3: No such process' >&2; exit 3;; esac\n"
                             "echo 'launchctl says hello on stdout'\n"
                             "exit 0\n"_s.arg(log.file(), failingLabel);
        root.writeFile(u"bin/launchctl"_s, tool.toUtf8());
        // Without the execute permission the script could not be started as a program.
        root.setMode(u"bin/launchctl"_s, 0755);
    }

    // The cast holds because the constructor installs a RecordingTrash and m_trash is private.
    // Tests use this to fill the refused set before the uninstall.
    RecordingTrash &trash() { return static_cast<RecordingTrash &>(m_trash.service()); }

    // The real location of a Mac path of a table row.
    QString path(const QString &macPath) const
    {
        // "~/Library/x" loses two characters and "/Library/x" one, since the tree builders take
        // relative paths. Anything that starts otherwise would lose its first letter.
        if (macPath.startsWith(u"~/"_s))
            return home.path(macPath.mid(2));
        return root.path(macPath.mid(1));
    }

    // Makes the missing parent folders and writes the item as a regular file, also where a Mac
    // would have a folder, such as a cache.
    bool create(const QString &macPath, const QByteArray &content) const
    {
        const QString full = path(macPath);
        if (!QDir().mkpath(QFileInfo(full).absolutePath()))
            return false;
        QFile file(full);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    // A bundle whose executable is a copy of `program`; owned by root or by an ordinary user.
    InstalledApp makeBundle(const QString &macPath, bool rootOwned, const QString &program = u"/bin/sleep"_s)
    {
        // Cuts off the root and the slash behind it: /t/root/Applications/Example.app becomes
        // Applications/Example.app. The bundle must therefore lie under the root, not in the home
        // folder.
        const QString relative = path(macPath).mid(root.root().size() + 1);
        root.makeBundle(relative, {{u"CFBundleIdentifier"_s, u"com.example.app"_s}, {u"CFBundleName"_s, u"Example"_s}});
        root.makeFolder(relative + u"/Contents/MacOS"_s);
        // A copy keeps its execute permission and runs from inside the bundle, so the process can
        // be recognised as an instance of this application.
        QFile::copy(program, root.path(relative + u"/Contents/MacOS/Example"_s));
        // Without root the files already belong to the ordinary user running the test, and giving
        // them away would not be permitted.
        if (!rootOwned && ::geteuid() == 0) {
            const QString bundle = root.path(relative);
            chownTree(bundle);
        }
        return InstalledApp::fromBundle(root.path(relative));
    }

    // QFileInfo::exists() follows links and is false for a dangling one; the second half counts
    // the link itself as present.
    bool exists(const QString &macPath) const
    {
        return QFileInfo::exists(path(macPath)) || QFileInfo(path(macPath)).isSymLink();
    }

private:
    // Walks the tree with a list of pending paths instead of recursion. The order of the visits
    // does not matter, as root may change the owner at any point.
    static void chownTree(const QString &folder)
    {
        const uid_t user = uid_t(test::unprivilegedUserId());
        const gid_t group = gid_t(test::unprivilegedGroupId());
        QStringList pending {folder};
        while (!pending.isEmpty()) {
            const QString current = pending.takeLast();
            // lchown() changes a link itself. chown() would follow it and could change a file
            // outside the bundle.
            QVERIFY(::lchown(QFile::encodeName(current).constData(), user, group) == 0);
            // Linked folders are not entered, which keeps the walk inside the tree and prevents
            // loops.
            if (QFileInfo(current).isDir() && !QFileInfo(current).isSymLink()) {
                for (const QString &name :
                     QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                    pending.append(current + u'/' + name);
            }
        }
    }

    // Declared first so that it is destroyed last: the overrides and the log go before the folder
    // is deleted. This order is also why the private and public sections alternate.
    QTemporaryDir m_rootFolder;

public:
    test::TreeBuilder root;
    test::TreeBuilder home;
    EventLog log;

private:
    platform::ServiceOverride<platform::Locations> m_locations;
    platform::ServiceOverride<platform::Trash> m_trash;
    platform::ServiceOverride<platform::Recycler> m_recycler;
    platform::ServiceOverride<platform::AuthorizedTrash> m_authorized;
};

RelatedFile relatedFile(const MacTree &tree, const Item &item)
{
    RelatedFile file {};
    file.path = tree.path(item.path);
    file.kind = item.kind;
    // A restricted item has no known size; the others get one fixed value, as the uninstall tests
    // do not look at sizes.
    file.sizeBytes = item.isAccessRestricted ? std::nullopt : std::optional<qint64>(4096);
    file.isSelected = item.isSelected;
    file.matchConfidence = RelatedFile::MatchConfidence::exact;
    file.isAccessRestricted = item.isAccessRestricted;
    file.launchAgentLabel = item.label;
    // Decided on the table path: "/Library/..." needs an administrator and "~/Library/..." does
    // not. The tables expect the first kind in the "recycle" batch and the second in the plain
    // "batch".
    file.requiresAdmin = item.path.startsWith(u"/Library/"_s);
    return file;
}

// For tests that look at the list alone: the path is used as given and nothing has to exist on
// disk.
RelatedFile sized(const QString &path, std::optional<qint64> size, bool selected, bool restricted)
{
    RelatedFile file {};
    file.path = path;
    file.kind = RelatedFile::Kind::caches;
    file.sizeBytes = size;
    file.isSelected = selected;
    file.matchConfidence = RelatedFile::MatchConfidence::exact;
    file.isAccessRestricted = restricted;
    file.requiresAdmin = false;
    return file;
}

// The content names its own item, so a file found in the Trash can be matched to the row it came
// from and a mix-up of two items would show.
QByteArray contentOf(const QString &macPath)
{
    return u"content of %1\n"_s.arg(macPath).toUtf8();
}

const QString bundleMacPath = u"/Applications/Example.app"_s;

// The counts alone, to compare with a table's expectation.
Summary countsOf(Summary summary)
{
    // Works on a copy, so the caller can still examine the results. The history id and the results
    // are cleared because the table's expectations leave them empty.
    summary.results.clear();
    summary.historyId.reset();
    return summary;
}

// "outcome path: error", the path shown as the tree's Mac path.
QStringList describe(const QList<RemovalResult> &results, const EventLog &log)
{
    // For example "failed ~/Library/Logs/Example: ..." or plain "moved /Applications/Example.app";
    // the colon appears only when there is an error.
    QStringList lines;
    for (const RemovalResult &result : results) {
        QString line = caseName(result.outcome) + u' ' + log.shown(result.path);
        if (result.error)
            line += u": "_s + *result.error;
        lines.append(line);
    }
    return lines;
}

QString missingText(const QString &name)
{
    return u"\u201C%1\u201D couldn\u2019t be moved to the Trash because it doesn\u2019t exist."_s.arg(name);
}

} // namespace

// Lets these types be columns of a data table; like the one below, the declaration has to be at
// global scope.
Q_DECLARE_METATYPE(QList<Item>)
Q_DECLARE_METATYPE(Summary)

namespace QTest {
// QCOMPARE prints this when two summaries differ and releases the text with delete[], which is why
// it is copied by qstrdup(). Results and history id are not printed.
template<> char *toString(const Summary &summary)
{
    return qstrdup(QStringLiteral("{succeeded %1, failed %2, appRemoved %3, launchAgentBootoutFailures %4}")
                       .arg(summary.succeeded)
                       .arg(summary.failed)
                       .arg(summary.appRemoved ? u"true"_s : u"false"_s)
                       .arg(summary.launchAgentBootoutFailures)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

// Data slots come before the tests they feed. Tests that touch the disk build their own tree for
// each row, so rows do not depend on one another.
class TestUninstallViewModel final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fieldsNotifyOnlyRealChanges();
    void selectionWritesOneRowAndSkipsRestrictedItems();
    void selectedBytes_data();
    void selectedBytes();
    void canRemoveApp_data();
    void canRemoveApp();
    void scanReadsOwnerRunningStateAndItems_data();
    void scanReadsOwnerRunningStateAndItems();
    void scanOutlivedByItsModel();
    void zapOrderAndCounts_data();
    void zapOrderAndCounts();
    void zapRefusesBundlesItMayNotRemove_data();
    void zapRefusesBundlesItMayNotRemove();
    void zapRunsToItsEndWhenTheModelGoesAway();
    void quitStep_data();
    void quitStep();
    void quitStepOutlivedByItsModel();
};

void TestUninstallViewModel::fieldsNotifyOnlyRealChanges()
{
    UninstallViewModel model(InstalledApp::fromBundle(u"/Applications/A.app"_s));
    QVERIFY(model.relatedFiles().isEmpty());
    QVERIFY(!model.isScanning() && !model.isZapping() && !model.isAppProtected() && !model.isAppRunning());

    QSignalSpy appChanged(&model, &UninstallViewModel::appChanged);
    // Has the same path but another size. setApp() goes by the path, so it neither notifies nor
    // takes over the 99.
    InstalledApp samePath = InstalledApp::fromBundle(u"/Applications/A.app"_s);
    samePath.bundleSizeBytes = 99;
    model.setApp(samePath);
    QCOMPARE(appChanged.count(), 0);
    QVERIFY(!model.app().bundleSizeBytes);

    // The count follows real changes: unknown to 4096 makes 1, 4096 again stays at 1, back to
    // unknown makes 2, and the new path below makes 3.
    model.setBundleSizeBytes(4096);
    QCOMPARE(appChanged.count(), 1);
    QVERIFY(model.app().bundleSizeBytes == std::optional<qint64>(4096));
    model.setBundleSizeBytes(4096);
    QCOMPARE(appChanged.count(), 1);
    model.setBundleSizeBytes(std::nullopt);
    QCOMPARE(appChanged.count(), 2);

    model.setApp(InstalledApp::fromBundle(u"/Applications/B.app"_s));
    QCOMPARE(appChanged.count(), 3);
    QCOMPARE(model.app().path, u"/Applications/B.app"_s);

    // Flags change only through the operations; running state read twice notifies once at most.
    QSignalSpy running(&model, &UninstallViewModel::isAppRunningChanged);
    // No process runs from this bundle, so the state is false before and after both readings and
    // there is nothing to announce.
    model.refreshRunningState();
    model.refreshRunningState();
    QCOMPARE(running.count(), 0);
}

void TestUninstallViewModel::selectionWritesOneRowAndSkipsRestrictedItems()
{
    UninstallViewModel model(InstalledApp::fromBundle(u"/Applications/A.app"_s));
    // One signal stands for a new list and the other for a single row. Ticking an item must use
    // the second, so that a view need not rebuild itself.
    QSignalSpy listChanged(&model, &UninstallViewModel::relatedFilesChanged);
    QSignalSpy rowChanged(&model, &UninstallViewModel::relatedFileChanged);
    model.setRelatedFiles({sized(u"/h/Library/Caches/a"_s, 10, true, false),
                           sized(u"/h/Library/Caches/b"_s, 20, false, false),
                           sized(u"/h/Library/Caches/c"_s, std::nullopt, true, true)});
    QCOMPARE(listChanged.count(), 1);

    QVERIFY(model.setSelected(u"/h/Library/Caches/b"_s, true));
    QCOMPARE(rowChanged.count(), 1);
    // takeFirst() also empties the spy, so the count of 0 after the next call speaks of that call
    // alone.
    QCOMPARE(rowChanged.takeFirst().at(0).toInt(), 1);
    // The answer says whether the path is in the list, not whether something changed: true without
    // a signal here, false for the unknown path below.
    QVERIFY(model.setSelected(u"/h/Library/Caches/b"_s, true));
    QCOMPARE(rowChanged.count(), 0);
    QVERIFY(!model.setSelected(u"/h/Library/Caches/missing"_s, true));

    // The restricted item keeps its tick but is never part of the selection.
    QVERIFY(model.relatedFiles().at(2).isSelected);
    QStringList selected;
    for (const RelatedFile &file : model.selectedFiles())
        selected.append(file.path);
    QCOMPARE(selected, (QStringList {u"/h/Library/Caches/a"_s, u"/h/Library/Caches/b"_s}));
    // Still the one signal from setRelatedFiles(): ticking rows has not announced a new list.
    QCOMPARE(listChanged.count(), 1);
}

void TestUninstallViewModel::selectedBytes_data()
{
    QTest::addColumn<QList<RelatedFile>>("files");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("nothing") << QList<RelatedFile> {} << qint64(0);
    QTest::newRow("unknown sizes count as zero")
        << QList<RelatedFile> {sized(u"/a"_s, 100, true, false), sized(u"/b"_s, std::nullopt, true, false)}
        << qint64(100);
    // Of 100, 50 and 70 bytes only the first counts: the second item is not selected, and the
    // third is selected but restricted.
    QTest::newRow("unselected and unreadable items are left out")
        << QList<RelatedFile> {sized(u"/a"_s, 100, true, false), sized(u"/b"_s, 50, false, false),
                               sized(u"/c"_s, 70, true, true)}
        << qint64(100);
    // Each item has 3 * 2^31 = 6442450944 bytes, and both together 12884901888, which is 3 * 2^32.
    // A sum kept in 32 bits would come out wrong.
    QTest::newRow("beyond 32 bits") << QList<RelatedFile> {sized(u"/a"_s, qint64(3) << 31, true, false),
                                                           sized(u"/b"_s, qint64(3) << 31, true, false)}
                                    << (qint64(3) << 32);
    // "/a" and "/a/" name the same place, so the sum is 100 and not 200.
    QTest::newRow("a path listed twice counts once")
        << QList<RelatedFile> {sized(u"/a"_s, 100, true, false), sized(u"/a/"_s, 100, true, false)} << qint64(100);
}

void TestUninstallViewModel::selectedBytes()
{
    QFETCH(QList<RelatedFile>, files);
    QFETCH(qint64, expected);
    UninstallViewModel model(InstalledApp::fromBundle(u"/Applications/A.app"_s));
    model.setRelatedFiles(files);
    QCOMPARE(model.selectedBytes(), expected);
}

void TestUninstallViewModel::canRemoveApp_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("bundle");
    QTest::addColumn<QString>("ownBundle");
    QTest::addColumn<bool>("expected");

    QTest::newRow("an ordinary application") << u"/"_s << u"/Applications/A.app"_s << QString() << true;
    QTest::newRow("under /System/") << u"/"_s << u"/System/Applications/A.app"_s << QString() << false;
    // A comparison with "/System" without the closing slash would wrongly refuse this one.
    QTest::newRow("a name that only starts like System") << u"/"_s << u"/Systems/A.app"_s << QString() << true;
    QTest::newRow("under the platform root's /System/")
        << u"/mac"_s << u"/mac/System/Applications/A.app"_s << QString() << false;
    QTest::newRow("a root given with a trailing slash") << u"/mac/"_s << u"/mac/System/A.app"_s << QString() << false;
    // What counts is the System folder below the configured root, here /mac/System, so the same
    // name at the top of the host does not protect the bundle.
    QTest::newRow("the host's /System/ is not the platform root's")
        << u"/mac"_s << u"/System/A.app"_s << QString() << true;
    QTest::newRow("the program's own bundle")
        << u"/"_s << u"/Applications/Kestrune.app"_s << u"/Applications/Kestrune.app"_s << false;
    // The path has to be normalised before it is compared: as text it differs from the program's
    // own bundle, yet it names the same place.
    QTest::newRow("the program's own bundle, through ..")
        << u"/"_s << u"/Applications/Other/../Kestrune.app"_s << u"/Applications/Kestrune.app"_s << false;
    QTest::newRow("another bundle while the program has one")
        << u"/"_s << u"/Applications/A.app"_s << u"/Applications/Kestrune.app"_s << true;
    // The test is on the place the path reaches, not on its text. TREE is a real folder holding
    // System/Applications/Sys.app and the links Applications/Linked -> ../System/Applications and
    // Applications/Sys.app -> ../System/Applications/Sys.app.
    QTest::newRow("through .. into the root's /System/")
        << u"TREE"_s << u"TREE/Applications/../System/Applications/Sys.app"_s << QString() << false;
    QTest::newRow("a doubled slash") << u"TREE"_s << u"TREE//System/Applications/Sys.app"_s << QString() << false;
    QTest::newRow("a trailing slash") << u"TREE"_s << u"TREE/System/Applications/Sys.app/"_s << QString() << false;
    QTest::newRow("a . component") << u"TREE"_s << u"TREE/./System/Applications/Sys.app"_s << QString() << false;
    // The folders on the way are resolved: Applications/Linked leads to System/Applications, so
    // the bundle really lies under the protected folder.
    QTest::newRow("through a linked folder")
        << u"TREE"_s << u"TREE/Applications/Linked/Sys.app"_s << QString() << false;
    // The last component is not followed. Moving this path moves the link in Applications and
    // leaves the bundle under System alone, so it is allowed.
    QTest::newRow("a link named like a bundle is judged where it lies")
        << u"TREE"_s << u"TREE/Applications/Sys.app"_s << QString() << true;
    QTest::newRow("through .. on the host's root")
        << u"/"_s << u"/Applications/../System/Applications/A.app"_s << QString() << false;
    QTest::newRow("a doubled slash on the host's root") << u"/"_s << u"//System/A.app"_s << QString() << false;
}

void TestUninstallViewModel::canRemoveApp()
{
    QFETCH(QString, root);
    QFETCH(QString, bundle);
    QFETCH(QString, ownBundle);
    QFETCH(bool, expected);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const test::TreeBuilder tree(folder.path());
    // Made for each row, though only the rows with TREE in their paths use it. The bundle and the
    // links have to exist, because resolving a path reads the disk.
    QVERIFY(tree.makeFolder(u"System/Applications/Sys.app/Contents"_s));
    QVERIFY(tree.symlink(u"Applications/Linked"_s, u"../System/Applications"_s));
    QVERIFY(tree.symlink(u"Applications/Sys.app"_s, u"../System/Applications/Sys.app"_s));
    // The temporary folder's name is not known when the table is written, so the placeholder is
    // filled in here. Rows without it stay as they are.
    root.replace(u"TREE"_s, tree.root());
    bundle.replace(u"TREE"_s, tree.root());

    const platform::ServiceOverride<platform::Locations> locations(
        std::make_unique<platform::FixedLocations>(root, test::TestEnvironment::home()));
    // Both overrides live to the end of the function, so they are still in force when the model is
    // asked below.
    const platform::ServiceOverride<platform::MainBundle> mainBundle(std::make_unique<platform::FixedMainBundle>(
        ownBundle.isEmpty() ? std::nullopt : std::optional<QString>(ownBundle)));
    UninstallViewModel model(InstalledApp::fromBundle(bundle));
    QCOMPARE(model.canRemoveApp(), expected);
}

void TestUninstallViewModel::scanReadsOwnerRunningStateAndItems_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("expectedProtected");

    QTest::newRow("owned by the superuser") << u"root"_s << false << true;
    QTest::newRow("owned by the user, running") << u"user"_s << true << false;
    // An owner that cannot be read does not make the bundle protected.
    QTest::newRow("status cannot be read") << u"missing"_s << false << false;
}

void TestUninstallViewModel::scanReadsOwnerRunningStateAndItems()
{
    QFETCH(QString, owner);
    QFETCH(bool, running);
    QFETCH(bool, expectedProtected);
    if (owner == u"root"_s && ::geteuid() != 0)
        QSKIP("only the superuser can make a bundle the superuser owns");

    MacTree tree;
    InstalledApp app = tree.makeBundle(bundleMacPath, owner == u"root"_s);
    QVERIFY(tree.create(u"~/Library/Caches/com.example.app/cache.db"_s, "cache"));
    QVERIFY(tree.create(u"~/Library/Preferences/com.example.app.plist"_s, "prefs"));
    // The bundle goes after its description was read: app still carries the path, but asking the
    // disk for its owner now fails.
    if (owner == u"missing"_s) {
        QVERIFY(QDir(app.path).removeRecursively());
    }
    QProcess instance;
    if (running) {
        instance.start(app.path + u"/Contents/MacOS/Example"_s, {u"30"_s});
        // The scan reads the running state at once, so the process must be up before it starts.
        QVERIFY(instance.waitForStarted());
    }

    UninstallViewModel model(app);
    // The flag's values as it changes: the search may finish before scan() even returns.
    QList<bool> scanningStates;
    connect(&model, &UninstallViewModel::isScanningChanged, &model, [&] { scanningStates.append(model.isScanning()); });
    QSignalSpy isProtected(&model, &UninstallViewModel::isAppProtectedChanged);
    QSignalSpy isRunning(&model, &UninstallViewModel::isAppRunningChanged);
    QSignalSpy listChanged(&model, &UninstallViewModel::relatedFilesChanged);
    // The owner and the running state are read before the task first gives way, which is why they
    // can be checked here ahead of the await.
    QCoro::Task<> scan = model.scan();
    QCOMPARE(model.isAppProtected(), expectedProtected);
    QCOMPARE(model.isAppRunning(), running);
    test::await(std::move(scan));
    QVERIFY(!model.isScanning());
    QCOMPARE(scanningStates, (QList<bool> {true, false}));
    // The flags start out false, so a notification comes only from a change to true; a row that
    // expects false must see none.
    QCOMPARE(isProtected.count(), expectedProtected ? 1 : 0);
    QCOMPARE(isRunning.count(), running ? 1 : 0);
    QCOMPARE(listChanged.count(), 1);

    // The items are the finder's, in its order.
    const QList<RelatedFile> found = test::await(RelatedFilesFinder::find(app));
    QStringList expectedPaths;
    for (const RelatedFile &file : found)
        expectedPaths.append(file.path);
    QStringList paths;
    for (const RelatedFile &file : model.relatedFiles())
        paths.append(file.path);
    QCOMPARE(paths, expectedPaths);
    // Two empty lists would also be equal; this makes sure that the search found the cache created
    // above.
    QVERIFY(paths.contains(tree.path(u"~/Library/Caches/com.example.app"_s)));

    if (running) {
        instance.terminate();
        // The process has to be gone before the state is read again. The model learns of it from
        // refreshRunningState(), which brings the second change, from true to false.
        QVERIFY(instance.waitForFinished());
        model.refreshRunningState();
        QVERIFY(!model.isAppRunning());
        QCOMPARE(isRunning.count(), 2);
    }
}

void TestUninstallViewModel::scanOutlivedByItsModel()
{
    MacTree tree;
    const InstalledApp app = tree.makeBundle(bundleMacPath, false);
    QVERIFY(tree.create(u"~/Library/Caches/com.example.app/cache.db"_s, "cache"));
    // Allocated by hand because it must go while its scan may still be under way. The tree stays
    // until the end, since the search goes on reading it.
    auto *model = new UninstallViewModel(app);
    QCoro::Task<> scan = model->scan();
    delete model;
    // The search finishes into a model that is gone: nothing may touch it (ASan watches).
    test::await(std::move(scan));
}

void TestUninstallViewModel::zapOrderAndCounts_data()
{
    // A row says who owns the bundle, whether the Trash refuses it and which items are listed. It
    // expects the counts, the log lines in the order they happen, and the results as describe()
    // writes them.
    QTest::addColumn<bool>("rootOwnedBundle");
    QTest::addColumn<bool>("bundleRefused");
    QTest::addColumn<QList<Item>>("items");
    QTest::addColumn<Summary>("expected");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("results");

    const QString cache = u"~/Library/Caches/com.example.app"_s;
    const QString prefs = u"~/Library/Preferences/com.example.app.plist"_s;
    const QString logs = u"~/Library/Logs/Example"_s;
    const QString userAgent = u"~/Library/LaunchAgents/com.example.app.helper.plist"_s;
    const QString systemAgent = u"/Library/LaunchAgents/com.example.app.system.plist"_s;
    const QString support = u"/Library/Application Support/com.example.app"_s;
    const QString daemon = u"/Library/LaunchDaemons/com.example.app.daemon.plist"_s;
    const QString trashBundle = u"trash "_s + bundleMacPath;
    const QString bundleMoved = u"moved "_s + bundleMacPath;
    auto moved = [](const QString &path) { return u"moved "_s + path; };
    const QString notAttempted = u": "_s + localized(u"removal.error.appNotMoved"_s);

    // The bundle itself counts as one success, so an uninstall without selected items gives 1 and
    // not 0.
    QTest::newRow("nothing selected: only the bundle moves")
        << false << false << QList<Item> {plain(cache, false), plain(prefs, false)} << Summary {1, 0, true, 0}
        << QStringList {trashBundle} << QStringList {bundleMoved};

    Item restricted = plain(prefs);
    restricted.isAccessRestricted = true;
    // The restricted item is selected, yet it appears in no event and no result: the 2 are the
    // bundle and the cache.
    QTest::newRow("a selected unreadable item is neither moved nor counted")
        << false << false << QList<Item> {restricted, plain(cache)} << Summary {2, 0, true, 0}
        << QStringList {trashBundle, u"batch "_s + cache, u"trash "_s + cache}
        << QStringList {bundleMoved, moved(cache)};

    // The "trash" line after "recycle" comes from the recycle double passing the bundle on. The
    // cache in the home folder still takes the plain batch.
    QTest::newRow("a bundle owned by the superuser takes the authorised path")
        << true << false << QList<Item> {plain(cache)} << Summary {2, 0, true, 0}
        << QStringList {u"recycle "_s + bundleMacPath, trashBundle, u"batch "_s + cache, u"trash "_s + cache}
        << QStringList {bundleMoved, moved(cache)};

    // The five items split by place: three from the home folder form the batch, two from /Library
    // the recycle. The user's agent is unloaded just before its own move, the system agent before
    // the whole recycle. The results follow the list instead of the order of the moves, and the
    // bundle makes the count 6.
    QTest::newRow("plain items in list order, agents unloaded first; system agents before the batch")
        << false << false
        << QList<Item> {agent(systemAgent, u"com.example.app.system"_s), plain(cache),
                        agent(userAgent, u"com.example.app.helper"_s), plain(support), plain(prefs)}
        << Summary {6, 0, true, 0}
        << QStringList {trashBundle,
                        u"batch "_s + cache + u", "_s + userAgent + u", "_s + prefs,
                        u"trash "_s + cache,
                        u"launchctl bootout gui/UID/com.example.app.helper"_s,
                        u"trash "_s + userAgent,
                        u"trash "_s + prefs,
                        u"launchctl bootout gui/UID/com.example.app.system"_s,
                        u"recycle "_s + systemAgent + u", "_s + support,
                        u"trash "_s + systemAgent,
                        u"trash "_s + support}
        << QStringList {bundleMoved, moved(systemAgent), moved(cache), moved(userAgent), moved(support), moved(prefs)};

    // The failed unload goes into its own counter, the last number. The agent itself moves, so
    // failed stays 0 and succeeded is 3.
    QTest::newRow("a failed unload is counted and the agent still moves")
        << false << false << QList<Item> {agent(userAgent, failingLabel), plain(cache)} << Summary {3, 0, true, 1}
        << QStringList {trashBundle, u"batch "_s + userAgent + u", "_s + cache,
                        u"launchctl bootout gui/UID/"_s + failingLabel, u"trash "_s + userAgent, u"trash "_s + cache}
        << QStringList {bundleMoved, moved(userAgent), moved(cache)};

    QTest::newRow("a failed unload in the authorised batch")
        << false << false << QList<Item> {agent(systemAgent, failingLabel)} << Summary {2, 0, true, 1}
        << QStringList {trashBundle, u"launchctl bootout gui/UID/"_s + failingLabel, u"recycle "_s + systemAgent,
                        u"trash "_s + systemAgent}
        << QStringList {bundleMoved, moved(systemAgent)};

    Item vanished = plain(logs);
    vanished.exists = false;
    // The vanished file is still handed to the Trash, whose refusal becomes its error. The items
    // after it are moved all the same: bundle, cache and preferences make 3, and the logs make the
    // 1.
    QTest::newRow("three selected, one cannot be moved")
        << false << false << QList<Item> {plain(cache), vanished, plain(prefs)} << Summary {3, 1, true, 0}
        << QStringList {trashBundle, u"batch "_s + cache + u", "_s + logs + u", "_s + prefs, u"trash "_s + cache,
                        u"trash "_s + logs, u"trash "_s + prefs}
        << QStringList {bundleMoved, moved(cache), u"failed "_s + logs + u": "_s + missingText(u"Example"_s),
                        moved(prefs)};

    Item vanishedSystemItem = plain(support);
    vanishedSystemItem.exists = false;
    // Unlike in the plain batch, a missing item is dropped before the recycle. With nothing left
    // to ask for, the log ends with the bundle, but the item still counts as failed.
    QTest::newRow("an item of the authorised batch that is not there has failed")
        << false << false << QList<Item> {vanishedSystemItem} << Summary {1, 1, true, 0} << QStringList {trashBundle}
        << QStringList {bundleMoved, u"failed "_s + support + u": "_s + missingText(u"com.example.app"_s)};

    Item held = plain(support);
    held.refused = true;
    // The recycle tries both items and moves the agent. Only what is left goes to the authorised
    // move, and its message is the one reported. The unload comes first although the agent stands
    // second in the list.
    QTest::newRow("an item of the authorised batch stays")
        << false << false << QList<Item> {held, agent(systemAgent, u"com.example.app.system"_s)}
        << Summary {2, 1, true, 0}
        << QStringList {trashBundle,
                        u"launchctl bootout gui/UID/com.example.app.system"_s,
                        u"recycle "_s + support + u", "_s + systemAgent,
                        u"trash "_s + support,
                        u"trash "_s + systemAgent,
                        u"authorised "_s + support}
        << QStringList {bundleMoved, u"failed "_s + support + u": User canceled."_s, moved(systemAgent)};

    // agent() would store a label without text; the row needs no label at all.
    Item unlabelled = agent(userAgent, QString());
    unlabelled.label = std::nullopt;
    // Has a label like an agent, so it is the kind alone that keeps it from being unloaded.
    Item labelledDaemon = plain(daemon);
    labelledDaemon.kind = RelatedFile::Kind::launchDaemon;
    labelledDaemon.label = u"com.example.app.daemon"_s;
    QTest::newRow("daemons and unlabelled agents are moved without unloading")
        << false << false << QList<Item> {unlabelled, labelledDaemon} << Summary {3, 0, true, 0}
        << QStringList {trashBundle, u"batch "_s + userAgent, u"trash "_s + userAgent, u"recycle "_s + daemon,
                        u"trash "_s + daemon}
        << QStringList {bundleMoved, moved(userAgent), moved(daemon)};

    Item sameWithSlash = plain(cache + u'/');
    sameWithSlash.exists = false; // the same file as the first item
    // The two paths differ by the closing slash. They give one move and one result line, so the
    // count is the bundle plus one.
    QTest::newRow("a path listed twice moves once")
        << false << false << QList<Item> {plain(cache), sameWithSlash} << Summary {2, 0, true, 0}
        << QStringList {trashBundle, u"batch "_s + cache, u"trash "_s + cache}
        << QStringList {bundleMoved, moved(cache)};

    // The items are reported as skipped and counted neither as moved nor as failed. No unload
    // appears in the log either, so the agent of an application that stays keeps running.
    QTest::newRow("a bundle that cannot be moved stops everything")
        << false << true << QList<Item> {agent(userAgent, u"com.example.app.helper"_s), plain(support)}
        << Summary {0, 1, false, 0} << QStringList {trashBundle}
        << QStringList {u"failed "_s + bundleMacPath + u": The item is held by the test."_s,
                        u"skipped "_s + userAgent + notAttempted, u"skipped "_s + support + notAttempted};

    // The recycle passes the bundle to the Trash, which refuses it, and then the administrator
    // declines. Both steps are in the log, and the later message is the one reported.
    QTest::newRow("a protected bundle the authorised path cannot move")
        << true << true << QList<Item> {plain(cache), agent(systemAgent, u"com.example.app.system"_s)}
        << Summary {0, 1, false, 0}
        << QStringList {u"recycle "_s + bundleMacPath, trashBundle, u"authorised "_s + bundleMacPath}
        << QStringList {u"failed "_s + bundleMacPath + u": User canceled."_s, u"skipped "_s + cache + notAttempted,
                        u"skipped "_s + systemAgent + notAttempted};
}

void TestUninstallViewModel::zapOrderAndCounts()
{
    QFETCH(bool, rootOwnedBundle);
    QFETCH(bool, bundleRefused);
    QFETCH(QList<Item>, items);
    QFETCH(Summary, expected);
    QFETCH(QStringList, events);
    QFETCH(QStringList, results);
    if (rootOwnedBundle && ::geteuid() != 0)
        QSKIP("only the superuser can make a bundle the superuser owns");

    MacTree tree;
    const InstalledApp app = tree.makeBundle(bundleMacPath, rootOwnedBundle);
    if (bundleRefused)
        tree.trash().refused.insert(app.path);
    QList<RelatedFile> files;
    for (const Item &item : items) {
        // Vanished items are not created but still go into the model's list below, as if they had
        // disappeared after the search.
        if (item.exists)
            QVERIFY(tree.create(item.path, contentOf(item.path)));
        if (item.refused)
            tree.trash().refused.insert(tree.path(item.path));
        files.append(relatedFile(tree, item));
    }

    UninstallViewModel model(app);
    QSignalSpy zapping(&model, &UninstallViewModel::isZappingChanged);
    // The scan sets isAppProtected, which the rows for a bundle owned by the superuser depend on.
    // Its findings are then replaced by the row's own items, so this order matters.
    test::await(model.scan());
    QCOMPARE(model.isAppProtected(), rootOwnedBundle);
    model.setRelatedFiles(files);
    // The log starts afresh, so events from before the uninstall cannot get into the comparison.
    QFile::remove(tree.log.file());

    const Summary summary = test::await(model.zap());
    QCOMPARE(countsOf(summary), expected);
    QCOMPARE(describe(summary.results, tree.log), results);
    QCOMPARE(tree.log.events(), events);
    // Once to true and once back to false.
    QCOMPARE(zapping.count(), 2);
    QVERIFY(!model.isZapping());

    // What the summary calls moved is gone; everything else is where it was, unchanged.
    QCOMPARE(QFileInfo::exists(app.path), !summary.appRemoved);
    for (const Item &item : items) {
        if (!item.exists)
            continue;
        // A "trash" event alone shows an attempt, not a success: a refused item has one as well.
        // Items skipped because the bundle stayed have none.
        const bool moved = events.contains(u"trash "_s + item.path) && !item.refused && summary.appRemoved;
        QCOMPARE(tree.exists(item.path), !moved);
        QString location = tree.path(item.path);
        if (moved) {
            const QString trash = test::homeTrashFolder();
            // The Trash may store an item under another name, so it is looked up by the path it
            // recorded. Once location points into the Trash, the remaining entries no longer match
            // it.
            for (const test::TrashEntry &entry : test::trashEntries(trash)) {
                if (entry.recordedPath == location)
                    location = trash + u"/files/"_s + entry.name;
            }
            // Without a matching entry, location is still the old path in the tree and this fails,
            // naming the item.
            QVERIFY2(location.startsWith(trash), qPrintable(item.path));
        }
        QFile file(location);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), contentOf(item.path));
    }
}

void TestUninstallViewModel::zapRefusesBundlesItMayNotRemove_data()
{
    QTest::addColumn<QString>("bundle");
    QTest::addColumn<bool>("ownBundle");

    QTest::newRow("under /System/") << u"/System/Applications/Example.app"_s << false;
    QTest::newRow("the program's own bundle") << bundleMacPath << true;
}

void TestUninstallViewModel::zapRefusesBundlesItMayNotRemove()
{
    QFETCH(QString, bundle);
    QFETCH(bool, ownBundle);

    MacTree tree;
    const InstalledApp app = tree.makeBundle(bundle, false);
    // Declares the bundle just made to be the program's own; in the other row the program has
    // none, and the place under System decides.
    const platform::ServiceOverride<platform::MainBundle> mainBundle(
        std::make_unique<platform::FixedMainBundle>(ownBundle ? std::optional<QString>(app.path) : std::nullopt));
    QVERIFY(tree.create(u"~/Library/Caches/com.example.app"_s, "cache"));
    UninstallViewModel model(app);
    QVERIFY(!model.canRemoveApp());
    model.setRelatedFiles({relatedFile(tree, plain(u"~/Library/Caches/com.example.app"_s))});
    QSignalSpy zapping(&model, &UninstallViewModel::isZappingChanged);

    const Summary summary = test::await(model.zap());
    // The refused bundle counts as the one failure, and the cache is skipped without being
    // counted.
    QCOMPARE(countsOf(summary), (Summary {0, 1, false, 0}));
    QCOMPARE(
        describe(summary.results, tree.log),
        (QStringList {u"failed "_s + bundle + u": "_s + localized(u"removal.error.notRemovable"_s),
                      u"skipped ~/Library/Caches/com.example.app: "_s + localized(u"removal.error.appNotMoved"_s)}));
    // The refusal comes before the busy flag is raised, so a view sees no short flicker of an
    // uninstall.
    QCOMPARE(zapping.count(), 0);
    QVERIFY(tree.log.events().isEmpty());
    QVERIFY(QFileInfo::exists(app.path));
    QVERIFY(tree.exists(u"~/Library/Caches/com.example.app"_s));
}

void TestUninstallViewModel::zapRunsToItsEndWhenTheModelGoesAway()
{
    MacTree tree;
    const InstalledApp app = tree.makeBundle(bundleMacPath, false);
    const QString cache = u"~/Library/Caches/com.example.app"_s;
    const QString userAgent = u"~/Library/LaunchAgents/com.example.app.helper.plist"_s;
    QVERIFY(tree.create(cache, "cache"));
    QVERIFY(tree.create(userAgent, "agent"));
    auto *model = new UninstallViewModel(app);
    model->setRelatedFiles(
        {relatedFile(tree, plain(cache)), relatedFile(tree, agent(userAgent, u"com.example.app.helper"_s))});

    QCoro::Task<Summary> zap = model->zap();
    // The flag is set before the task first gives way, and the uninstall is not finished yet: the
    // model is deleted in the middle of it.
    QVERIFY(model->isZapping());
    delete model;
    // The user confirmed the uninstall: it goes on with what it took at the start.
    const Summary summary = test::await(std::move(zap));
    // The bundle, the cache and the agent. The list was taken over at the start, as the model that
    // held it no longer exists.
    QCOMPARE(countsOf(summary), (Summary {3, 0, true, 0}));
    QCOMPARE(summary.results.size(), 3);
    QVERIFY(!QFileInfo::exists(app.path));
    QVERIFY(!tree.exists(cache));
    QVERIFY(!tree.exists(userAgent));
}

void TestUninstallViewModel::quitStep_data()
{
    QTest::addColumn<bool>("refuses");

    QTest::newRow("quits when asked") << false;
    QTest::newRow("refuses, then is ended") << true;
}

void TestUninstallViewModel::quitStep()
{
    QFETCH(bool, refuses);
    MacTree tree;
    // The refusing instance needs a shell, which can ignore SIGTERM; a copy of sleep simply ends
    // on it.
    const InstalledApp app = tree.makeBundle(bundleMacPath, false, refuses ? u"/bin/sh"_s : u"/bin/sleep"_s);
    const QString executable = app.path + u"/Contents/MacOS/Example"_s;
    QProcess instance;
    if (refuses) {
        // Only once the trap is set does SIGTERM find it ignored.
        const QString marker = tree.root.path(u"ready"_s);
        QVERIFY(
            tree.root.writeFile(u"refuse.sh"_s, "trap '' TERM\necho ready > \"$1\"\nwhile :; do sleep 0.05; done\n"));
        // The shell runs the script with the marker's path as $1 and writes to it after setting
        // the trap.
        instance.start(executable, {tree.root.path(u"refuse.sh"_s), marker});
        QVERIFY(instance.waitForStarted());
        // The redirection creates the file before echo fills it, so existence alone could be seen
        // too early; a size above zero shows that the trap is already set.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker) && QFileInfo(marker).size() > 0, 10000);
    } else {
        // Ten minutes, far beyond the test's waits, so the process ends because it was asked to
        // and not by itself.
        instance.start(executable, {u"600"_s});
        QVERIFY(instance.waitForStarted());
    }

    UninstallViewModel model(app);
    model.refreshRunningState();
    QVERIFY(model.isAppRunning());
    QList<bool> waiting;
    // Records the flag as it changes, since a quick exit can raise and clear it within a single
    // call.
    connect(&model, &UninstallViewModel::isWaitingForQuitChanged, &model,
            [&] { waiting.append(model.isWaitingForQuit()); });
    // Started before the request, so the measured time covers the whole wait.
    QElapsedTimer elapsed;
    elapsed.start();
    QCoro::Task<bool> step = model.quitRunningInstances();
    // An instance that goes at once may end the wait before the call returns.
    if (refuses)
        QVERIFY(model.isWaitingForQuit());
    // The step answers whether the instances are gone: true for the one that quits, false for the
    // one that sits out the limit.
    QCOMPARE(test::await(std::move(step)), !refuses);
    QCOMPARE(waiting, (QList<bool> {true, false}));
    QCOMPARE(model.isAppRunning(), refuses);
    QVERIFY(QFileInfo::exists(app.path));
    if (!refuses) {
        // Lets QProcess collect the ended child before it is destroyed.
        QVERIFY(instance.waitForFinished());
        return;
    }

    // It was given the whole limit, is still running, and ending it is a second, explicit request.
    QVERIFY(elapsed.elapsed() >= UninstallViewModel::quitTimeout.count() - 50);
    // The limit ran out without the model ending the process on its own. The 50 ms taken off above
    // allow for timers that fire slightly early.
    QCOMPARE(instance.state(), QProcess::Running);
    QVERIFY(test::await(model.quitRunningInstances(UninstallViewModel::QuitRequest::force)));
    // The forced request is a second wait with its own start and end, so the list grows by another
    // true and false.
    QCOMPARE(waiting, (QList<bool> {true, false, true, false}));
    QVERIFY(!model.isAppRunning());
    QVERIFY(instance.waitForFinished());
    // QProcess reports a process ended by a signal as crashed. This one ignores SIGTERM and its
    // loop has no end, so an ordinary exit would mean that something else stopped it.
    QCOMPARE(instance.exitStatus(), QProcess::CrashExit);
}

void TestUninstallViewModel::quitStepOutlivedByItsModel()
{
    MacTree tree;
    const InstalledApp app = tree.makeBundle(bundleMacPath, false);
    QProcess instance;
    // Runs much longer than the test should take, so its end has to come from the quit request
    // made below.
    instance.start(app.path + u"/Contents/MacOS/Example"_s, {u"600"_s});
    QVERIFY(instance.waitForStarted());
    auto *model = new UninstallViewModel(app);
    // The request is under way when the model is deleted, so the answer must come from what the
    // task holds itself.
    QCoro::Task<bool> step = model->quitRunningInstances();
    delete model;
    // The wait ends into a model that is gone: it still says what became of the instances.
    QVERIFY(test::await(std::move(step)));
    // Confirms the answer from the process's side: it really has ended.
    QVERIFY(instance.waitForFinished());
}

KESTRUNE_TEST_MAIN(TestUninstallViewModel)
#include "tst_uninstallviewmodel.moc"
