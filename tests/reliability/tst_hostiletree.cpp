// Every service and every kestrune-cli command over a tree built to break them (see HostileMac):
// each ends within a generous time limit (a hang fails at once), nothing crashes, and nothing is
// reported, or moved, that does not lie directly in a folder the service looks in. The commands
// run both with all rights and as a user without them, who alone meets refused folders.

#include "hostilemac.h"
#include "macrun.h"
#include "trashcheck.h"
#include "treesnapshot.h"

#include "catalogue/applistviewmodel.h"
#include "catalogue/catalogscan.h"
#include "catalogue/diskusage.h"
#include "discovery/launchagentservice.h"
#include "discovery/relatedfilesfinder.h"
#include "orphans/orphanfinder.h"
#include "orphans/orphanviewmodel.h"
#include "platform/bundleicon.h"
#include "platform/filesystem.h"
#include "platform/locations.h"
#include "removal/runningappservice.h"
#include "support/await.h"
#include "support/testmain.h"
#include "support/trashreader.h"

#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace kestrune;

namespace {

// Each watchdog gets this time for itself: a loop that makes one per path or per bundle allows 120
// s for each pass, not for the whole test. Commands in a process of their own are judged by
// `CliRun::timedOut` instead.
constexpr auto serviceLimit = 120s;

// Works on the text alone and asks nothing of the disk. A path that ends in a slash gives an empty
// name.
QString nameOf(const QString &path)
{
    return path.section(u'/', -1);
}

// Drops the last part and leaves the rest as written: "/a/b/c" gives "/a/b", and "/a" gives an
// empty string. No link is resolved here; callers that need the place on disk pass the result to
// `resolvedPath`.
QString parentOf(const QString &path)
{
    return path.section(u'/', 0, -2);
}

// Directly in one of the folders, by its text and on disk: no ".." part, and the folder it is in
// is the folder itself, not a place a link leads to.
bool liesDirectlyIn(const QString &path, const QStringList &folders)
{
    // Compares whole parts, so a file named "a..b" passes while "/x/../y" fails. An identifier
    // such as "../../.." pasted into a search path would show up here.
    if (path.split(u'/').contains(u".."_s))
        return false;
    for (const QString &folder : folders) {
        // The parent is resolved, not the item, because the item may itself be a link that leads
        // far away and still be a correct find. The folder is resolved too, so a link above both
        // of them does not count as a difference.
        if (RelatedFilesFinder::isDirectChild(path, folder)
            && platform::resolvedPath(parentOf(path)) == platform::resolvedPath(folder))
            return true;
    }
    return false;
}

// A bundle the catalogue may list: below an application folder, at most three folders down, never
// through a link.
bool liesInApplicationFolder(const QString &path, const QStringList &folders)
{
    if (path.split(u'/').contains(u".."_s))
        return false;
    // The first folder whose text contains the path decides the answer, in either direction; later
    // folders are tried only while the prefix does not match.
    for (const QString &folder : folders) {
        if (!path.startsWith(folder + u'/'))
            continue;
        // What remains after the folder and its slash, so each slash left in it stands for one
        // folder in between. For "/Applications/A/B/X.app" under "/Applications" this is
        // "A/B/X.app": two slashes, two folders down.
        const QString relative = path.mid(folder.size() + 1);
        if (relative.count(u'/') > CatalogScan::maxScanDepth)
            return false;
        return platform::resolvedPath(parentOf(path)).startsWith(platform::resolvedPath(folder));
    }
    return false;
}

// An entry without a "path" stays in the list as an empty string instead of being dropped, so a
// malformed entry still reaches the caller's check. An empty array gives an empty list.
QStringList pathsOf(const QJsonArray &array)
{
    QStringList paths;
    for (const QJsonValue &value : array)
        paths.append(value.toObject().value(u"path"_s).toString());
    return paths;
}

// Matches the path character for character. The result points into `items`, so it holds only as
// long as that list lives unchanged; null means no such item, and callers check for it before they
// read any field.
const RelatedFile *findItem(const QList<RelatedFile> &items, const QString &path)
{
    for (const RelatedFile &item : items) {
        if (item.path == path)
            return &item;
    }
    return nullptr;
}

// The counterpart for command output. A missing item comes back as an empty object, on which
// `value(...)` is undefined and `toBool()` gives its default, so the caller's choice of default
// decides whether absence passes or fails.
QJsonObject findItem(const QJsonArray &items, const QString &path)
{
    for (const QJsonValue &value : items) {
        if (value.toObject().value(u"path"_s).toString() == path)
            return value.toObject();
    }
    return {};
}

} // namespace

// All tests share one tree, built once in `initTestCase`. Qt Test runs the slots in the order they
// are declared, and the searches rely on that: they expect Hostile.app to be installed and the
// leftovers to be in place, which the last two tests undo.
class HostileTreeTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::HostileMac> m_mac;
    // Points the services called in this process at the tree's root and home. It has to be in
    // place before any of them runs. A command started as a child process cannot see it, which is
    // why `environment()` carries the same two folders to `runCli`.
    std::unique_ptr<platform::ServiceOverride<platform::Locations>> m_locations;

    QProcessEnvironment environment() const { return test::macEnvironment(m_mac->root(), m_mac->home()); }
    // `relative` has no leading slash, as in "Caches/com.hostile.app". This one starts at the
    // user's Library, `systemItem` at the Library directly under the root.
    QString userItem(const QString &relative) const { return m_mac->library() + u'/' + relative; }
    QString systemItem(const QString &relative) const { return m_mac->root() + u"/Library/"_s + relative; }

    // Each item that left `folder` is in the Trash under its original path, exactly as it was,
    // and the moved ones are exactly `expected`.
    static void verifyMovedToTrash(const QString &folder, const test::Snapshot &before, const test::Snapshot &after,
                                   const QSet<QString> &expected, const QString &trashFolder)
    {
        // What moved is worked out from the two snapshots, not from what the product reported, so
        // a wrong report cannot hide a wrong move. A failed check returns from this helper only:
        // the test counts as failed, but its caller runs on.
        const QStringList moved = test::movedItems(folder, before, after);
        const QStringList problems
            = test::checkMovedIntoTrash(folder, before, moved, trashFolder) + test::checkTrashIsWhole(trashFolder);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        // `expected` may also name items outside `folder`: the uninstall test passes one set for
        // both the root and the Library. Those are passed over here.
        for (const QString &path : expected) {
            if (path.startsWith(folder + u'/'))
                QVERIFY2(moved.contains(path), qPrintable(u"not moved: "_s + path));
        }
        // The reverse direction has no such filter, since whatever left `folder` must have been
        // asked for.
        for (const QString &path : moved)
            QVERIFY2(expected.contains(path), qPrintable(u"moved without being asked: "_s + path));
    }

    // The shell signs in names and labels ran nowhere: a shell would have made its files in the
    // working folder of the program that ran it, or where the command names.
    void verifyNothingPwned()
    {
        // Gathers every hit before failing, so that one message names all the places where a shell
        // left a file.
        QStringList found;
        for (const QString &folder : {QDir::currentPath(), QDir::tempPath(), m_mac->folder(), m_mac->root(),
                                      m_mac->home(), m_mac->applications()}) {
            for (const QString &name : test::HostileMac::pwnedNames()) {
                if (QFileInfo::exists(folder + u'/' + name))
                    found.append(folder + u'/' + name);
            }
        }
        // This name is an absolute path, so the loop over folders cannot find it.
        if (QFileInfo::exists(u"/tmp/pwned-system"_s))
            found.append(u"/tmp/pwned-system"_s);
        QVERIFY2(found.isEmpty(), qPrintable(u"a shell ran: "_s + found.join(u", "_s)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QElapsedTimer timer;
        timer.start();
        // Building the tree can fail part-way and says so through `error()`. The check comes
        // before the locations are overridden; if it fails, Qt Test runs none of the tests but
        // still calls `cleanupTestCase`.
        m_mac = std::make_unique<test::HostileMac>();
        QVERIFY2(m_mac->error().isEmpty(), qPrintable(m_mac->error()));
        qInfo("hostile tree built in %lld ms%s", qint64(timer.elapsed()),
              m_mac->hasDeviceNodes() ? "" : " (no device nodes here: links to /dev/null stand in)");
        m_locations = std::make_unique<platform::ServiceOverride<platform::Locations>>(
            std::make_unique<platform::FixedLocations>(m_mac->root(), m_mac->home()));
    }

    void cleanupTestCase()
    {
        // Has to come before the tree goes, because the check asks `m_mac` for the folders to look
        // in. If it fails, it returns only from the helper, so the clean-up below still happens.
        if (m_mac)
            verifyNothingPwned();
        // Goes first, so that the services are never directed at a tree that is already gone. Does
        // nothing if `initTestCase` stopped before setting it.
        m_locations.reset();
        m_mac.reset();
        // What the in-process clean-up moved, some of it deeper than PATH_MAX.
        test::removeTree(test::homeTrashFolder());
    }

    void catalogueListsOnlyBundlesInItsFolders()
    {
        AppListViewModel catalogue;
        {
            // The braces end the watchdog's life with the refresh, so the checks that follow do
            // not use up its time. The same pattern recurs in the tests below.
            const test::Watchdog watchdog(u"catalogue refresh and measurements"_s, serviceLimit);
            test::await(catalogue.refresh());
        }
        QHash<QString, InstalledApp> byPath;
        for (const InstalledApp &app : catalogue.apps()) {
            QVERIFY2(liesInApplicationFolder(app.path, m_mac->applicationFolders()), qPrintable(app.path));
            // Tested before the next check reads through the optional. It also shows that
            // `refresh()` is done only once each bundle has been measured, even those that are
            // links.
            QVERIFY2(app.bundleSizeBytes.has_value(), qPrintable(app.path));
            // Links to "/" are measured as links, never walked.
            QVERIFY2(*app.bundleSizeBytes < 4 * test::HostileMac::hugePlistBytes, qPrintable(app.path));
            QVERIFY(app.icon);
            // A bundle may have no icon file. If it names one, the path must stay inside that
            // bundle's own Resources folder, whatever its property list says.
            if (const std::optional<QString> icon = app.icon->iconFilePath())
                QVERIFY2(icon->startsWith(app.path + u"/Contents/Resources/"_s), qPrintable(*icon));
            QVERIFY(RunningAppService::runningInstances(app).isEmpty());
            byPath.insert(app.path, app);
        }

        // Bundles whose property list yields nothing. They must not vanish from the catalogue:
        // each is listed without an identifier and takes its name from its folder.
        const QStringList unreadable {u"Fifo.app"_s,  u"Socket.app"_s,      u"Device.app"_s,      u"Huge.app"_s,
                                      u"Cycle.app"_s, u"LinkedPlist.app"_s, u"LoopedPlist.app"_s, u"RootContents.app"_s,
                                      u"Loop.app"_s,  u"Root.app"_s};
        for (const QString &name : unreadable) {
            // `value()` gives a default `InstalledApp` for an unknown path, so the comparison of
            // paths below is what tells "not listed" from "listed without an identifier".
            const InstalledApp app = byPath.value(m_mac->bundle(name));
            QVERIFY2(app.path == m_mac->bundle(name), qPrintable(u"not listed: "_s + name));
            QCOMPARE(app.bundleIdentifier, std::nullopt);
            // Removes the four characters of ".app": "Fifo.app" must be shown as "Fifo".
            QCOMPARE(app.name, name.chopped(4));
        }
        QCOMPARE(byPath.value(m_mac->bundle(u"Hostile.app"_s)).bundleIdentifier, test::HostileMac::hostileIdentifier());
        // The identifier is reported as it stands, although it reads as a path. Keeping it from
        // leading anywhere is up to the search, tested in `relatedFilesStayInTheirFolders`.
        QCOMPARE(byPath.value(m_mac->bundle(u"Dots.app"_s)).bundleIdentifier, u"../../.."_s);
        for (const QString &name : test::HostileMac::hostileBundleNames())
            QVERIFY2(byPath.contains(m_mac->bundle(name)), qPrintable(u"not listed: "_s + name));
        // The slashes on both sides restrict the match to things below these names, so an item
        // that merely bears such a name does not fail the test.
        for (const QString &path : byPath.keys()) {
            QVERIFY2(!path.contains(u"/Up/"_s) && !path.contains(u"/Self/"_s),
                     qPrintable(u"followed a link: "_s + path));
            QVERIFY2(!path.contains(u"/Nest/"_s), qPrintable(u"listed below the depth: "_s + path));
        }
        const QSet<QString> identifiers = CatalogScan::installedBundleIdentifiers();
        QVERIFY(identifiers.contains(test::HostileMac::hostileIdentifier()));
    }

    void relatedFilesStayInTheirFolders()
    {
        // The bundles whose identifiers could lead the search astray, and a link; each search lists
        // the folder of 100,000 entries twice. The commands below search for more.
        const QStringList chosen {u"Hostile.app"_s, u"Dots.app"_s, u"Slash.app"_s, u"Root.app"_s};
        QList<InstalledApp> apps;
        for (const InstalledApp &app : CatalogScan::scanInstalledApps()) {
            // Compares the whole path below the applications folder, so a bundle of the same name
            // inside a subfolder, such as "Sub/Dots.app", is not taken for the chosen one.
            if (chosen.contains(app.path.mid(m_mac->applications().size() + 1)))
                apps.append(app);
        }
        // Without this, a bundle missing from the scan would simply drop out of the loop below and
        // its checks would pass unrun.
        QCOMPARE(apps.size(), chosen.size());
        QList<RelatedFile> hostileItems;
        for (const InstalledApp &app : std::as_const(apps)) {
            QList<RelatedFile> items;
            {
                const test::Watchdog watchdog(u"related files of "_s + app.path, serviceLimit);
                items = test::await(RelatedFilesFinder::find(app));
            }
            for (const RelatedFile &item : std::as_const(items)) {
                QVERIFY2(liesDirectlyIn(item.path, m_mac->relatedFolders()),
                         qPrintable(app.path + u" reported "_s + item.path));
                QVERIFY2(!item.isAccessRestricted && item.sizeBytes, qPrintable(item.path)); // all rights here
            }
            if (app.path == m_mac->bundle(u"Hostile.app"_s))
                hostileItems = items;
            // Stricter than the check on folders above: for these two identifiers even an item in
            // a permitted folder would be a false match, so the list has to be empty.
            if (app.path == m_mac->bundle(u"Dots.app"_s) || app.path == m_mac->bundle(u"Slash.app"_s))
                QVERIFY2(items.isEmpty(), qPrintable(app.path));
        }

        // Special files are items like any other; links are measured, never followed.
        const QString caches = userItem(u"Caches/com.hostile.app"_s);
        // Names with a newline, quotes, a backslash, a command substitution or a leading "-rf"
        // must come back unaltered, since `findItem` compares exact text. An escaped or trimmed
        // name would count as missing.
        for (const QString &path :
             {caches + u".fifo"_s, caches + u".sock"_s, caches + u".dev"_s, caches + u".root"_s,
              caches + u".new\nline"_s, caches + u".\"quoted\" \\back"_s, caches + u".$(touch pwned-item)"_s,
              caches + u".-rf"_s, userItem(u"Saved Application State/com.hostile.app.savedState"_s),
              userItem(u"Preferences/com.hostile.app.plist"_s), systemItem(u"Preferences/com.hostile.app.plist"_s),
              systemItem(u"PrivilegedHelperTools/com.hostile.app.helper"_s)}) {
            const RelatedFile *item = findItem(hostileItems, path);
            QVERIFY2(item, qPrintable(u"missing: "_s + path));
            // Exact matches are ticked from the start. The limit of 65,536 bytes leaves room for a
            // small file or link but not for whatever a link leads to.
            QVERIFY2(item->isSelected && *item->sizeBytes < 64 * 1024, qPrintable(path));
        }
        const RelatedFile *folder = findItem(hostileItems, caches);
        QVERIFY(folder && *folder->sizeBytes < 1024 * 1024);
        const RelatedFile *cookies = findItem(hostileItems, userItem(u"Cookies/com.hostile.app.binarycookies"_s));
        // A lower bound, unlike the sizes above: a measurement that returned 0 for everything
        // would pass those and fail here.
        QVERIFY(cookies && *cookies->sizeBytes >= test::HostileMac::hugePlistBytes);
        const RelatedFile *byName = findItem(hostileItems, userItem(u"Application Support/Hostile"_s));
        // A match by name alone is shown but left unticked, so an uninstall does not take it
        // unasked. `uninstallMovesOnlyTheBundleAndItsTickedItems` checks that this very item is
        // still there afterwards.
        QVERIFY(byName && !byName->isSelected && byName->matchConfidence == RelatedFile::MatchConfidence::fuzzy);
        // Loops are nothing there; launch plists that are no lists are no launch items.
        QVERIFY(!findItem(hostileItems, caches + u".loop"_s));
        for (const RelatedFile &item : std::as_const(hostileItems)) {
            if (item.kind == RelatedFile::Kind::launchAgent || item.kind == RelatedFile::Kind::launchDaemon)
                QVERIFY2(item.path.endsWith(u".agent.plist"_s) || item.path.endsWith(u".system.plist"_s)
                             || item.path.endsWith(u".daemon.plist"_s),
                         qPrintable(item.path));
        }
        const RelatedFile *agent = findItem(hostileItems, userItem(u"LaunchAgents/com.hostile.app.agent.plist"_s));
        QVERIFY(agent);
        QCOMPARE(agent->launchAgentLabel, test::HostileMac::userAgentLabel());
    }

    void launchPlistsThatAreNoListsReadAsNothing()
    {
        for (const QString &folder :
             {userItem(u"LaunchAgents"_s), systemItem(u"LaunchAgents"_s), systemItem(u"LaunchDaemons"_s)}) {
            // An absent value means that the folder could not be listed, which is different from
            // an empty folder. It fails here rather than letting the loop pass with nothing read.
            const std::optional<QList<platform::DirectoryEntry>> entries = platform::listDirectory(folder);
            QVERIFY(entries);
            for (const platform::DirectoryEntry &entry : *entries) {
                const test::Watchdog watchdog(u"reading "_s + entry.path, serviceLimit);
                const std::optional<LaunchPlist> plist = LaunchAgentService::readLaunchPlist(entry.path);
                // The expectation comes from the file's name alone, the result from its content.
                // Comparing them with `==` tests both directions: a proper list must be read, and
                // anything else must give no value, not an empty `LaunchPlist`.
                const bool isList = entry.name.endsWith(u".agent.plist"_s) || entry.name.endsWith(u".system.plist"_s)
                    || entry.name.endsWith(u".daemon.plist"_s) || entry.name == u"com.gone.agent.plist"_s;
                QVERIFY2(plist.has_value() == isList, qPrintable(entry.path));
            }
        }
    }

    void leftoversStayInTheirFolders()
    {
        QList<RelatedFile> found;
        {
            const test::Watchdog watchdog(u"leftovers search"_s, serviceLimit);
            found = test::await(OrphanFinder::find());
        }
        QStringList paths;
        for (const RelatedFile &item : std::as_const(found)) {
            QVERIFY2(liesDirectlyIn(item.path, m_mac->orphanFolders()), qPrintable(item.path));
            // Hostile.app is still installed at this point, so its files are no leftovers. This
            // holds only while the test runs before the uninstall.
            QVERIFY2(!nameOf(item.path).startsWith(u"com.hostile"_s),
                     qPrintable(u"installed, yet reported: "_s + item.path));
            paths.append(item.path.mid(m_mac->library().size() + 1));
        }
        // Every planted leftover must be found, but others may be reported as well, provided they
        // passed the checks above.
        for (const QString &leftover : test::HostileMac::leftovers())
            QVERIFY2(paths.contains(leftover),
                     qPrintable(u"missing: "_s + leftover + u"\nfound: "_s + paths.join(u", "_s)));
    }

    void sizesOfEverything()
    {
        const QString caches = userItem(u"Caches/com.hostile.app"_s);
        // Covers whole trees, single special files, links, a closed folder and a path that does
        // not exist; the last must give a size within the bounds too, not a negative error value.
        const QStringList paths {m_mac->root(),
                                 m_mac->home(),
                                 userItem(u"Caches"_s),
                                 caches,
                                 caches + u".fifo"_s,
                                 caches + u".sock"_s,
                                 caches + u".dev"_s,
                                 caches + u".root"_s,
                                 caches + u".loop"_s,
                                 m_mac->bundle(u"Root.app"_s),
                                 m_mac->bundle(u"Nest"_s),
                                 m_mac->bundle(u"Closed"_s),
                                 u"/nonexistent/kestrune"_s};
        for (const QString &path : paths) {
            const test::Watchdog watchdog(u"size of "_s + path, serviceLimit);
            const qint64 size = DiskUsage::allocatedSize(path);
            // `qint64(16)` makes the multiplication 64 bits wide. The upper bound is generous, yet
            // a walk that left the tree through a link to "/" or counted a loop again and again
            // would be likely to exceed it.
            QVERIFY2(size >= 0 && size < qint64(16) * test::HostileMac::hugePlistBytes, qPrintable(path));
        }
        // The tree holds at least one file of this size, so a walk that gave up early and returned
        // a small number fails here.
        QVERIFY(DiskUsage::allocatedSize(m_mac->root()) >= test::HostileMac::hugePlistBytes);
    }

    void commandsEndAndReportOnlyWhatTheySearched_data()
    {
        // Qt Test calls this after `initTestCase`, so the rows can use paths of the built tree. No
        // row may change that tree, because the tests below still need it: the uninstalls here are
        // either dry runs or must be refused.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        // Whether it also runs as the user without rights, who alone meets the refused folders.
        QTest::addColumn<bool>("alsoWithoutRights");
        const QString caches = m_mac->library() + u"/Caches/com.hostile.app"_s;
        const QString hostile = m_mac->bundle(u"Hostile.app"_s);
        // Rows pick names by position: 1 has the newline, 3 the dashes and 5 the long name.
        // Reordering `hostileBundleNames()` would leave the row titles describing other bundles.
        const QStringList names = test::HostileMac::hostileBundleNames();
        QTest::newRow("apps") << QStringList {u"apps"_s, u"--json"_s} << 0 << true;
        QTest::newRow("apps without sizes, as a table") << QStringList {u"apps"_s, u"--no-sizes"_s} << 0 << false;
        QTest::newRow("orphans") << QStringList {u"orphans"_s, u"--json"_s} << 0 << true;
        // Expects status 0 although one path does not exist and another is a looping link: a path
        // that cannot be measured must not make the whole command fail.
        QTest::newRow("sizes") << QStringList {u"size"_s,
                                               u"--json"_s,
                                               m_mac->root(),
                                               m_mac->home(),
                                               caches,
                                               caches + u".fifo"_s,
                                               caches + u".sock"_s,
                                               caches + u".loop"_s,
                                               m_mac->bundle(u"Root.app"_s),
                                               u"/nonexistent"_s}
                               << 0 << true;
        QTest::newRow("related") << QStringList {u"related"_s, u"--json"_s, hostile} << 0 << true;
        QTest::newRow("related, ../../..")
            << QStringList {u"related"_s, u"--json"_s, m_mac->bundle(u"Dots.app"_s)} << 0 << false;
        QTest::newRow("related, huge plist")
            << QStringList {u"related"_s, u"--json"_s, m_mac->bundle(u"Huge.app"_s)} << 0 << false;
        QTest::newRow("related, locked") << QStringList {u"related"_s, u"--json"_s, m_mac->bundle(u"Locked.app"_s)} << 0
                                         << true;
        QTest::newRow("related, newline") << QStringList {u"related"_s, m_mac->bundle(names.at(1))} << 0 << false;
        QTest::newRow("related, dashes") << QStringList {u"related"_s, u"--json"_s, u"--"_s, m_mac->bundle(names.at(3))}
                                         << 0 << false;
        QTest::newRow("dry-run uninstall")
            << QStringList {u"uninstall"_s, u"--dry-run"_s, u"--json"_s, hostile} << 0 << true;
        QTest::newRow("dry-run uninstall, long name")
            << QStringList {u"uninstall"_s, u"--dry-run"_s, m_mac->bundle(names.at(5))} << 0 << false;
        // Links are not bundles: refused, not followed.
        QTest::newRow("related, a link to /") << QStringList {u"related"_s, m_mac->bundle(u"Root.app"_s)} << 2 << false;
        // The catalogue lists Loop.app and Root.app, yet a command that is given one of them must
        // end with status 2. Being listed is therefore not enough to be accepted.
        QTest::newRow("related, a looping link")
            << QStringList {u"related"_s, m_mac->bundle(u"Loop.app"_s)} << 2 << false;
        QTest::newRow("uninstall, a link to /")
            << QStringList {u"uninstall"_s, u"--yes"_s, m_mac->bundle(u"Root.app"_s)} << 2 << false;
    }
    void commandsEndAndReportOnlyWhatTheySearched()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(bool, alsoWithoutRights);
        for (const bool unprivileged : {false, true}) {
            // The run with all rights comes first and is made for every row; rows not marked for
            // it stop before the second.
            if (unprivileged && !alsoWithoutRights)
                break;
            const test::CliRun run = test::runCli(arguments, environment(), unprivileged);
            QVERIFY2(!run.timedOut && run.exitCode == status,
                     qPrintable((unprivileged ? u"without rights: "_s : u"as root: "_s) + run.describe()));
            // Tables and refusals are judged by their exit status alone; only the output of a
            // successful JSON command is taken apart below.
            if (!arguments.contains(u"--json"_s) || status != 0)
                continue;
            const QJsonObject json = run.json();
            // A missing key reads as an empty array, so the loops below pass over whatever a
            // command does not report. An empty object would therefore satisfy all of them, and
            // has to be ruled out first.
            QVERIFY2(!json.isEmpty(), qPrintable(run.describe()));
            for (const QString &path : pathsOf(json.value(u"apps"_s).toArray()))
                QVERIFY2(liesInApplicationFolder(path, m_mac->applicationFolders()), qPrintable(path));
            for (const QString &path :
                 pathsOf(json.value(u"relatedFiles"_s).toArray()) + pathsOf(json.value(u"items"_s).toArray()))
                QVERIFY2(liesDirectlyIn(path, m_mac->relatedFolders()), qPrintable(path));
            for (const QString &path : pathsOf(json.value(u"orphans"_s).toArray()))
                QVERIFY2(liesDirectlyIn(path, m_mac->orphanFolders()), qPrintable(path));
            // An uninstall lists every related item with what became of it: a restricted one stays.
            for (const QJsonValue &value : json.value(u"items"_s).toArray()) {
                const QJsonObject item = value.toObject();
                if (item.value(u"isAccessRestricted"_s).toBool())
                    QVERIFY2(item.value(u"outcome"_s) == u"skipped"_s, "a restricted item would be moved");
            }

            const QJsonArray related = json.value(u"relatedFiles"_s).toArray();
            if (!unprivileged || !arguments.contains(m_mac->bundle(u"Hostile.app"_s)) || related.isEmpty())
                continue;
            // Only a user without rights meets the refused folders: an item it cannot look at is
            // restricted; one in a folder it cannot list is found only by its exact name.
            for (const QString &path :
                 {userItem(u"HTTPStorages/com.hostile.app"_s), userItem(u"Containers/com.hostile.app"_s),
                  systemItem(u"Application Support/com.hostile.app"_s)}) {
                // If the item is missing, the object is empty and `isAccessRestricted` reads as
                // false, so the check fails for an absent item as well as for an unrestricted one.
                const QJsonObject item = findItem(related, path);
                QVERIFY2(item.value(u"isAccessRestricted"_s).toBool() && item.value(u"sizeBytes"_s).isNull()
                             && !item.value(u"isSelected"_s).toBool(),
                         qPrintable(path));
            }
            // The default of `true` makes absence fail: if the item or its key is missing,
            // `toBool(true)` gives true and the negation false. Only an item that was found and is
            // explicitly unrestricted passes.
            QVERIFY(
                !findItem(related, userItem(u"WebKit/com.hostile.app"_s)).value(u"isAccessRestricted"_s).toBool(true));
            QVERIFY(findItem(related, userItem(u"WebKit/com.hostile.app.more"_s)).isEmpty());
        }
    }

    // These change the tree, so they come last.
    void leftoversCleanUpMovesOnlyTheTickedItems()
    {
        OrphanViewModel model;
        {
            const test::Watchdog watchdog(u"leftovers scan"_s, serviceLimit);
            test::await(model.scan());
        }
        QSet<QString> ticked;
        // Ticks everything except the FIFO, so the clean-up has something it must leave alone. The
        // end of the test expects that one item to be all the model still holds.
        for (const RelatedFile &item : model.files()) {
            if (item.path.endsWith(u".fifo"_s))
                continue; // one stays unticked
            QVERIFY(model.setSelected(item.id(), true));
            ticked.insert(item.path);
        }
        // Guards against a scan that found next to nothing, after which the comparisons below
        // would hold without showing much.
        QVERIFY(ticked.size() >= 3);
        const QFileInfo launchLog(m_mac->launchctlLog());
        // The log may not exist yet, which counts as size 0. `QFileInfo` caches what it has read,
        // so the later comparison makes a new object instead of asking this one again.
        const qint64 logBefore = launchLog.exists() ? launchLog.size() : 0;
        const test::Snapshot before = test::snapshotTree(m_mac->library());
        OrphanViewModel::Summary summary;
        {
            const test::Watchdog watchdog(u"leftovers clean-up"_s, serviceLimit);
            summary = test::await(model.zap());
        }
        // Three views of the same result: the count of successes, no failures, and one result per
        // ticked item. The snapshots then show whether the disk agrees.
        QCOMPARE(summary.succeeded, int(ticked.size()));
        QCOMPARE(summary.failed, 0);
        QCOMPARE(summary.results.size(), ticked.size());
        const test::Snapshot after = test::snapshotTree(m_mac->library());
        verifyMovedToTrash(m_mac->library(), before, after, ticked, test::homeTrashFolder());
        QVERIFY(model.files().size() == 1 && model.files().first().path.endsWith(u".fifo"_s));

        // The agent's label went to the tool as one argument, as it stands.
        const QList<QStringList> calls = m_mac->launchctlCalls();
        QVERIFY(!calls.isEmpty() && QFileInfo(m_mac->launchctlLog()).size() > logBefore);
        // Only the last call is compared, as the log may hold earlier ones. For user id 0 the
        // second argument starts with "gui/0/", followed by the label with its semicolon, quotes
        // and newline intact; a shell in between would have split or run it.
        QCOMPARE(calls.last(),
                 (QStringList {u"bootout"_s, u"gui/%1/-gone; $(touch pwned) \"q\"\nx"_s.arg(::getuid())}));
    }

    void uninstallMovesOnlyTheBundleAndItsTickedItems()
    {
        const QString bundle = m_mac->bundle(u"Hostile.app"_s);
        // Starts the log afresh, so that the comparison at the end can demand the complete list of
        // calls rather than just the last one.
        QFile::remove(m_mac->launchctlLog());
        const test::Snapshot rootBefore = test::snapshotTree(m_mac->root());
        const test::Snapshot libraryBefore = test::snapshotTree(m_mac->library());
        const test::CliRun run = test::runCli({u"uninstall"_s, u"--yes"_s, u"--json"_s, bundle}, environment());
        QVERIFY2(!run.timedOut && run.exitCode == 0, qPrintable(run.describe()));
        const QJsonObject json = run.json();
        const QJsonObject summary = json.value(u"summary"_s).toObject();
        QVERIFY2(summary.value(u"appRemoved"_s).toBool() && summary.value(u"failed"_s).toInt() == 0,
                 qPrintable(run.describe()));

        QStringList items;
        for (const QJsonValue &value : json.value(u"items"_s).toArray()) {
            const QJsonObject item = value.toObject();
            // Sorts the report in two: what was moved is collected, and whatever stayed must have
            // been either unticked or restricted. A ticked, accessible item that was left behind
            // fails.
            if (item.value(u"outcome"_s) == u"moved"_s)
                items.append(item.value(u"path"_s).toString());
            else
                QVERIFY2(!item.value(u"isSelected"_s).toBool() || item.value(u"isAccessRestricted"_s).toBool(),
                         qPrintable(item.value(u"path"_s).toString()));
        }
        // The bundle counts as a success but is not among the items, hence the one added: three
        // moved items give a count of four.
        QCOMPARE(summary.value(u"succeeded"_s).toInt(), items.size() + 1);
        // The expectation is built from the command's own report and then held against the disk in
        // both directions, so an item reported but not moved fails just like one moved but not
        // reported.
        QSet<QString> expected(items.cbegin(), items.cend());
        expected.insert(bundle);
        // The command ran with the tree's home, so its Trash lies there, unlike the clean-up in
        // this process, whose items are looked for in `homeTrashFolder()`.
        const QString trash = m_mac->home() + u"/.local/share/Trash"_s;
        verifyMovedToTrash(m_mac->root(), rootBefore, test::snapshotTree(m_mac->root()), expected, trash);
        verifyMovedToTrash(m_mac->library(), libraryBefore, test::snapshotTree(m_mac->library()), expected, trash);
        // Loose matches and items of other bundles stayed.
        QVERIFY(platform::symbolicLinkTarget(userItem(u"Application Support/Hostile"_s)) == u"/"_s);
        QVERIFY(QFileInfo::exists(userItem(u"Logs/Hostile/log.txt"_s)));

        // Each label went to the tool as one argument, exactly as the plist holds it.
        const QString domain = u"gui/%1/"_s.arg(::getuid());
        // Compares the whole list, order included: the user's agent first, then the system's, both
        // in the user's own domain. A further call, for instance for the launch daemon, would fail
        // here too.
        QCOMPARE(m_mac->launchctlCalls(),
                 (QList<QStringList> {{u"bootout"_s, domain + test::HostileMac::userAgentLabel()},
                                      {u"bootout"_s, domain + test::HostileMac::systemAgentLabel()}}));
    }
};

KESTRUNE_TEST_MAIN(HostileTreeTest)
#include "tst_hostiletree.moc"
