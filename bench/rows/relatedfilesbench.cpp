// RelatedFilesFinder::find() for one application over a Library of 20,000 entries with 500 launch
// plists: against a floor that lists the same folders once and reads the same plists, and against
// its own three searches run one after another.

#include "benchcontext.h"
#include "benchregistry.h"
#include "benchsupport.h"
#include "benchtrees.h"
#include "catalogue/catalogscan.h"
#include "discovery/relatedfilesfinder_p.h"

#include <chrono>
#include <memory>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QThread>

#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;

namespace kestrune::bench {

namespace {

// The size the tree has to reach: buildTree derives each plain folder's share from it, and
// runAgainstFloor fails when the floor counts fewer.
constexpr int entryCount = 20'000;
// Must equal the sum of the plists fields in folders(), 300 + 120 + 80. buildTree subtracts it
// before sharing out the rest, so a difference would change the size of the tree.
constexpr int plistCount = 500;
// buildTree spells this identifier out again in the Info.plist and in the paths of the
// application's own items. Changing it here alone would leave prepare() describing an application
// that owns nothing in the tree.
const QString identifier = u"com.example.app"_s;
// What the application owns in the tree: 20 items named after its identifier, three launch plists
// and two folders named like it.
constexpr qsizetype expectedItems = 25;

// One library folder of the tree. A plists count of 0 marks a plain folder, which gets an equal
// share of the remaining entries and whose files the floor never opens.
struct Folder
{
    QString path; // under the tree: "home/Library/..." or "root/Library/..."
    // Appended to each generated name, whether the entry is a file or a folder, so that other
    // vendors' entries have the same form as the application's own in that place.
    QString suffix;
    int plists = 0; // launch plists among its entries
};

// Every folder the finder lists, the launch folders holding the 500 plists.
const QList<Folder> &folders()
{
    // buildTree and floorPass both go through this one table, so the floor lists exactly the
    // folders that were filled. It is built on the first call and lives until the process ends,
    // which keeps the returned reference valid.
    static const QList<Folder> table {
        {u"home/Library/Application Support"_s, {}},
        {u"home/Library/Caches"_s, {}},
        {u"home/Library/Preferences"_s, u".plist"_s},
        {u"home/Library/Saved Application State"_s, u".savedState"_s},
        {u"home/Library/Containers"_s, {}},
        {u"home/Library/WebKit"_s, {}},
        {u"home/Library/HTTPStorages"_s, {}},
        {u"home/Library/Logs"_s, u".log"_s},
        {u"home/Library/Cookies"_s, u".binarycookies"_s},
        {u"home/Library/Application Scripts"_s, {}},
        {u"root/Library/Application Support"_s, {}},
        {u"root/Library/Caches"_s, {}},
        {u"root/Library/Preferences"_s, u".plist"_s},
        {u"root/Library/Logs"_s, u".log"_s},
        {u"root/Library/PrivilegedHelperTools"_s, {}},
        {u"home/Library/Preferences/ByHost"_s, u".0A1B2C3D.plist"_s},
        {u"home/Library/Group Containers"_s, {}},
        {u"home/Library/LaunchAgents"_s, u".plist"_s, 300},
        {u"root/Library/LaunchAgents"_s, u".plist"_s, 120},
        {u"root/Library/LaunchDaemons"_s, u".plist"_s, 80},
    };
    return table;
}

// Label and program go into the XML unescaped, so neither may contain "&" or "<". Both are filled
// in by a single arg() call, so a percent sign in the label cannot be taken for the second place
// marker.
QByteArray launchPlist(const QString &label, const QString &program)
{
    return u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n"
           "\t<key>Label</key>\n\t<string>%1</string>\n"
           "\t<key>ProgramArguments</key>\n\t<array>\n\t\t<string>%2</string>\n\t\t<string>--background</string>\n"
           "\t</array>\n\t<key>RunAtLoad</key>\n\t<true/>\n\t<key>KeepAlive</key>\n\t<false/>\n"
           "</dict>\n</plist>\n"_s.arg(label, program)
               .toUtf8();
}

// Entries of other vendors spread over the folders, a third of them folders holding one file;
// then the application's own items: an exact candidate in each location, names extending the
// identifier, per-host preferences, group containers, one launch plist per launch folder and
// two folders named like the application.
bool buildTree(const QString &tree)
{
    // prepare() puts together the same path for the application record, so the two must change
    // together.
    const QString bundle = tree + u"/root/Applications/Example App.app"_s;
    const QByteArray info = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                            "\t<key>CFBundleIdentifier</key>\n\t<string>com.example.app</string>\n"
                            "\t<key>CFBundleName</key>\n\t<string>Example App</string>\n</dict>\n</plist>\n";
    if (!writeFile(bundle + u"/Contents/Info.plist"_s, info))
        return false;
    // Twenty more installed applications, so that collecting the installed identifiers has other
    // bundles to read besides the example one.
    for (int i = 1; i <= 20; ++i) {
        if (!writeFile(u"%1/root/Applications/Application %2.app/Contents/Info.plist"_s.arg(tree).arg(i),
                       sampleInfoPlist(i, i % 2 == 0)))
            return false;
    }

    int plainFolders = 0;
    for (const Folder &folder : folders())
        plainFolders += folder.plists == 0 ? 1 : 0;
    // With 17 plain folders this is 19,500 / 17 = 1,147, the remainder dropped. That makes 17 ×
    // 1,147 + 500 = 19,999 entries of other vendors. The application's 25 items and the ByHost
    // folder, itself an entry of Preferences, bring the visible total to 20,025.
    const int perPlainFolder = (entryCount - plistCount) / plainFolders;
    int written = 0;
    for (const Folder &folder : folders()) {
        const QString base = tree + u'/' + folder.path;
        if (!QDir().mkpath(base))
            return false;
        const int count = folder.plists > 0 ? folder.plists : perPlainFolder;
        for (int i = 0; i < count; ++i, ++written) {
            // The vendor number repeats after 97 entries, but the product number is the index
            // itself, so no two names in a folder collide: entry 98 is com.vendor1.product98.
            const QString name = u"com.vendor%1.product%2"_s.arg(i % 97).arg(i);
            if (folder.plists > 0) {
                // No bundle in the tree is called Product, so these plists belong to neither the
                // example application nor the other twenty.
                const QString program = u"/Applications/Product %1.app/Contents/MacOS/agent"_s.arg(i);
                if (!writeFile(base + u'/' + name + folder.suffix, launchPlist(name, program)))
                    return false;
            } else if (i % 3 == 0) {
                // A folder with its one file still counts as one entry, as the floor lists a
                // single level. Of 1,147 entries, 383 become folders and 764 plain files.
                if (!writeFileOfSize(base + u'/' + name + folder.suffix + u"/data"_s, 4096))
                    return false;
            } else if (!writeFileOfSize(base + u'/' + name + folder.suffix, 1024)) {
                return false;
            }
        }
    }

    const QString home = tree + u"/home/Library/"_s;
    const QString root = tree + u"/root/Library/"_s;
    // Lies inside the example bundle under this tree, so a launch plist naming it can be tied to
    // the application by its program alone.
    const QString program = u"%1/root/Applications/Example App.app/Contents/MacOS/agent"_s.arg(tree);
    // Each path yields one item, the entry directly inside its library folder, however deep the
    // file lies: store.db makes com.example.app in Application Support one item. These 22 and the
    // three launch plists below are the 25 of expectedItems, so a path added or removed here
    // changes that constant too.
    const QList<std::pair<QString, qint64>> own {
        {home + u"Application Support/com.example.app/store.db"_s, 200000},
        {home + u"Caches/com.example.app/cache.db"_s, 500000},
        {home + u"Caches/com.example.app.updates/pending"_s, 30000},
        {home + u"Preferences/com.example.app.plist"_s, 2000},
        {home + u"Preferences/com.example.app.helper.plist"_s, 1000},
        {home + u"Saved Application State/com.example.app.savedState/window.data"_s, 8000},
        {home + u"Containers/com.example.app/Data/file"_s, 40000},
        {home + u"WebKit/com.example.app/WebsiteData/db"_s, 16000},
        {home + u"HTTPStorages/com.example.app/store"_s, 4000},
        {home + u"Logs/com.example.app/today.log"_s, 6000},
        {home + u"Cookies/com.example.app.binarycookies"_s, 3000},
        {home + u"Application Scripts/com.example.app/script"_s, 500},
        {root + u"Application Support/com.example.app/shared"_s, 9000},
        {root + u"Caches/com.example.app/shared"_s, 9000},
        {root + u"Preferences/com.example.app.plist"_s, 900},
        {root + u"Logs/com.example.app/install.log"_s, 3000},
        {root + u"PrivilegedHelperTools/com.example.app.helper"_s, 90000},
        {home + u"Preferences/ByHost/com.example.app.0A1B2C3D.plist"_s, 700},
        {home + u"Group Containers/ABCDE12345.com.example.app/data"_s, 12000},
        {home + u"Group Containers/group.com.example.app/data"_s, 12000},
        {home + u"Caches/example-app/cache"_s, 7000},
        {home + u"Logs/Example App.log"_s, 2000},
    };
    for (const auto &[path, bytes] : own) {
        if (!writeFileOfSize(path, bytes))
            return false;
    }
    // The three plists differ in what ties them to the application. The first matches by both
    // label and program. The second has a foreign label and matches only by its program. The third
    // runs a system tool and matches only by its label.
    return writeFile(home + u"LaunchAgents/com.example.app.agent.plist"_s,
                     launchPlist(u"com.example.app.agent"_s, program))
        && writeFile(root + u"LaunchAgents/org.example.updater.plist"_s, launchPlist(u"org.example.updater"_s, program))
        && writeFile(root + u"LaunchDaemons/com.example.app.plist"_s,
                     launchPlist(u"com.example.app"_s, u"/usr/bin/true"_s));
}

// The floor in plain POSIX calls: each folder listed once, each launch plist read whole, nothing
// parsed, measured or compared.
void floorPass(const QString &tree, int &entries, qint64 &plistBytes)
{
    // Only the number of bytes read matters, so each read overwrites the last. The generated
    // plists are far smaller than the buffer.
    char buffer[65536];
    for (const Folder &folder : folders()) {
        const std::string base = (tree + u'/' + folder.path).toStdString();
        DIR *stream = ::opendir(base.c_str());
        // A folder that cannot be opened adds nothing to the count. Losing even the smallest one
        // brings the total below entryCount, so the row fails instead of being compared with a
        // floor that did less work.
        if (stream == nullptr)
            continue;
        while (const dirent *entry = ::readdir(stream)) {
            // Leaves out "." and ".." along with hidden names.
            if (entry->d_name[0] == '.')
                continue;
            // Counted before the checks for plists, so that entries of plain folders and names of
            // other kinds are included. The caller has to start both totals at zero, as this
            // function only adds to them.
            ++entries;
            if (folder.plists == 0)
                continue;
            const std::string name = entry->d_name;
            // The length is checked first because size() is unsigned: for a shorter name the
            // subtraction would wrap round and compare() would throw.
            if (name.size() < 6 || name.compare(name.size() - 6, 6, ".plist") != 0)
                continue;
            const int fd = ::open((base + '/' + name).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            // Zero at the end of the file and -1 on an error both end the loop, so a failed read
            // keeps the bytes counted up to then.
            ssize_t got = 0;
            while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
                plistBytes += got;
            ::close(fd);
        }
        ::closedir(stream);
    }
}

// A built tree together with the application to search for in it. The folder is the root given to
// TreeLocations, and the application's bundle lies below it.
struct Tree
{
    QString folder;
    InstalledApp app;
};

// Shared by runAgainstFloor and runOverlap, which therefore ask for the tree under the same name
// and with the same builder. The result is empty when the tree could not be built, and callers
// must check that before using it.
std::optional<Tree> prepare(BenchContext &context)
{
    const QString folder = context.tree(u"library-20000"_s, buildTree);
    if (folder.isEmpty())
        return std::nullopt;
    const QString bundle = folder + u"/root/Applications/Example App.app"_s;
    // The record is written by hand instead of being read from a catalogue, so no scan is needed
    // first. Only name, identifier and bundle path are filled in.
    return Tree {folder, InstalledApp {u"Example App"_s, identifier, bundle, std::nullopt, nullptr, std::nullopt}};
}

// Blocks until the coroutine has finished, so a timing around it covers the whole search and not
// just its start.
QList<RelatedFile> findAndWait(const InstalledApp &app)
{
    return QCoro::waitFor(RelatedFilesFinder::find(app));
}

BenchResult runAgainstFloor(BenchContext &context)
{
    BenchResult result;
    const std::optional<Tree> tree = prepare(context);
    if (!tree) {
        result.note = u"could not build the tree"_s;
        return result;
    }
    // find() receives only the application, never the tree's root, so this object has to stay in
    // scope for as long as searches run.
    const TreeLocations locations(tree->folder);
    qsizetype found = 0;
    const double ours = bestOfMilliseconds(context.repetitions(), [&] { found = findAndWait(tree->app).size(); });
    int entries = 0;
    qint64 plistBytes = 0;
    const double floor = bestOfMilliseconds(context.repetitions(), [&] {
        // floorPass adds to what it is given. Without the reset, three passes would report 60,075
        // entries, and the entryCount check could pass on a tree that is too small.
        entries = 0;
        plistBytes = 0;
        floorPass(tree->folder, entries, plistBytes);
    });
    const double ratio = ours / floor;
    result.ours = milliseconds(ours);
    result.baseline = milliseconds(floor) + u" (list + read)"_s;
    result.result = times(ratio);
    // The item count must match exactly, so a missed item fails the row as surely as a foreign
    // one. Entries need only reach the minimum. At 45 ms against a floor of 20 ms the ratio is
    // 2.25 and passes.
    result.met = found == expectedItems && entries >= entryCount && ratio <= 3.0;
    result.note
        = u"%1 items found; the floor listed %2 entries and read %3 KiB of plists"_s.arg(found).arg(entries).arg(
            plistBytes / 1024);
    return result;
}

// Times the complete find() first, then each of its three searches alone, and compares the first
// figure with the sum of the other three. Only find()'s result is checked; the separate searches
// serve for their times.
BenchResult runOverlap(BenchContext &context)
{
    BenchResult result;
    const std::optional<Tree> tree = prepare(context);
    if (!tree) {
        result.note = u"could not build the tree"_s;
        return result;
    }
    const TreeLocations locations(tree->folder);
    // Collected once, outside the timings, so that the library and launch item searches are not
    // charged for the walk.
    const QSet<QString> installed = CatalogScan::installedBundleIdentifiers();
    qsizetype found = 0;
    const double together = bestOfMilliseconds(context.repetitions(), [&] { found = findAndWait(tree->app).size(); });
    const double library
        = bestOfMilliseconds(context.repetitions(), [&] { RelatedFilesFinder::searchLibrary(tree->app, installed); });
    const double launchItems = bestOfMilliseconds(context.repetitions(),
                                                  [&] { RelatedFilesFinder::searchLaunchItems(tree->app, installed); });
    const double byName
        = bestOfMilliseconds(context.repetitions(), [&] { RelatedFilesFinder::searchByName(tree->app); });
    // Reported in the note but left out of the sum below.
    const double identifiers
        = bestOfMilliseconds(context.repetitions(), [] { CatalogScan::installedBundleIdentifiers(); });
    // With searches of 30, 20 and 10 ms the sum is 60 ms. A find() of 42 ms then gives 0.70 and
    // passes, while 51 ms gives 0.85 and fails.
    const double sequential = library + launchItems + byName;
    const double ratio = together / sequential;
    result.ours = milliseconds(together);
    result.baseline = milliseconds(sequential) + u" (A + B + C one after another)"_s;
    result.result = times(ratio);
    result.met = found == expectedItems && ratio <= 0.8;
    result.note = u"A %1, B %2, C %3; the installed identifiers, collected first, %4; %5 cores"_s.arg(
        milliseconds(library), milliseconds(launchItems), milliseconds(byName), milliseconds(identifiers),
        QString::number(QThread::idealThreadCount()));
    return result;
}

// What a selection pays for the installed identifiers: the check that the catalogue's last reading
// still holds, against the walk that reads every Info.plist again.
BenchResult runSelectionIdentifiers(BenchContext &context)
{
    BenchResult result;
    const QString mac = catalogueTree(context, 1000);
    if (mac.isEmpty()) {
        result.note = u"could not build the tree"_s;
        return result;
    }
    const TreeLocations locations(mac);
    // A tree built moments ago is too fresh for a reading to vouch for it; a real one is not.
    InstalledIdentifiers first = CatalogScan::readInstalledIdentifiers();
    // The flag belongs to the reading, not to the tree, so waiting alone would not clear it: the
    // identifiers have to be read again after the pause.
    if (first.isTooRecent) {
        QThread::msleep(2100);
        first = CatalogScan::readInstalledIdentifiers();
    }
    // All repetitions check against this one unchanging reading. Its contents were moved out of
    // the local variable, which must not be used after this.
    const auto reading = std::make_shared<const InstalledIdentifiers>(std::move(first));
    qsizetype fromReading = 0;
    qsizetype walked = 0;
    // Taken after the readings above, so that their walks stay out of the difference. The
    // subtraction below relies on bestOfInTurns running each contender once more than the
    // repetitions: with 5 of them the baseline accounts for 6 walks, and anything beyond that is
    // charged to the check.
    const int walksBefore = CatalogScan::identifierWalkCount();
    const auto [ours, walk] = bestOfInTurns(
        context.repetitions(), [&] { fromReading = CatalogScan::currentInstalledIdentifiers(reading).size(); },
        [&] { walked = CatalogScan::installedBundleIdentifiers().size(); });
    // Every walk counted was the baseline's: the check never walked.
    const int checkWalks = CatalogScan::identifierWalkCount() - walksBefore - (context.repetitions() + 1);
    const double ratio = ours / walk;
    result.ours = milliseconds(ours);
    result.baseline = milliseconds(walk) + u" (walk and read)"_s;
    result.result = times(ratio);
    // Equal counts alone would not do: a check that fell back to walking would also find 1,000
    // identifiers, so the number of extra walks must be zero as well.
    result.met = fromReading == 1000 && walked == 1000 && checkWalks == 0 && ratio <= 0.5;
    result.note = u"%1 identifiers from the catalogue's reading after a status call per folder and Info.plist (%2 "
                  "walks); %3 from the walk"_s.arg(fromReading)
                      .arg(checkWalks)
                      .arg(walked);
    return result;
}

} // namespace

// The target here is display text. The verdict uses the limit written in the run function, so the
// two have to be changed together, as in the rows below.
KESTRUNE_BENCH_ROW(47,
                   BenchRow {u"selection-identifiers"_s, u"a selection's installed identifiers, 1,000 bundles"_s,
                             u"≤ 0.50×"_s, false, runSelectionIdentifiers});
KESTRUNE_BENCH_ROW(45,
                   BenchRow {u"related"_s, u"find(), 20,000 entries, 500 plists"_s, u"≤ 3.00×"_s, false,
                             runAgainstFloor});
KESTRUNE_BENCH_ROW(46,
                   BenchRow {u"related-overlap"_s, u"find(), three searches at once"_s, u"≤ 0.80×"_s, false,
                             runOverlap});

} // namespace kestrune::bench
