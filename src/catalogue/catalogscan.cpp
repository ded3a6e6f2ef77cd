#include "catalogue/catalogscan.h"

#include "platform/bundleicon.h"
#include "platform/filesystem.h"
#include "platform/localeservice.h"
#include "platform/locations.h"
#include "platform/mainbundle.h"
#include "platform/pathstamp.h"
#include "platform/sidebyside.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <vector>

#include <QCollator>
#include <QFile>

using namespace Qt::StringLiterals;

namespace kestrune::CatalogScan {

namespace {

// The extension is compared exactly: "X.APP" is a folder like any other.
bool hasBundleExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 && QStringView(name).sliced(dot + 1) == u"app";
}

bool isFolderEntry(const platform::DirectoryEntry &entry, bool &isFolder)
{
    switch (entry.type) {
    case platform::EntryType::directory:
        isFolder = true;
        return true;
    case platform::EntryType::regularFile:
    case platform::EntryType::symbolicLink:
    case platform::EntryType::other:
        isFolder = false;
        return true;
    case platform::EntryType::unknown:
        break;
    }
    const std::optional<bool> directory = platform::isDirectory(entry.path);
    if (!directory)
        return false;
    isFolder = *directory;
    return true;
}

struct NoFolderVisit
{
    void operator()(const QString &, int) const { }
};

// Lists `folder` and the folders below it down to the deepest listed depth, handing every ".app"
// entry to `visit` in listing order, and every folder to `visitFolder` before it is listed. Bundles
// are never entered; links to folders are not followed.
template<typename Visit, typename VisitFolder = NoFolderVisit>
void walkForBundles(const QString &folder, int depth, Visit &visit, VisitFolder &&visitFolder = {})
{
    if (depth > maxScanDepth)
        return;
    visitFolder(folder, depth);
    const std::optional<QList<platform::DirectoryEntry>> entries = platform::listDirectory(folder);
    if (!entries)
        return;
    for (const platform::DirectoryEntry &entry : *entries) {
        if (hasBundleExtension(entry.name)) {
            visit(entry.path);
            continue;
        }
        bool isFolder = false;
        if (isFolderEntry(entry, isFolder) && isFolder)
            walkForBundles(entry.path, depth + 1, visit, visitFolder);
    }
}

std::atomic<int> identifierWalks {0};

// The running program's bundle, resolved once for a whole scan instead of once per entry.
std::optional<QString> resolvedCurrentBundle()
{
    const std::optional<QString> bundle = platform::MainBundle::instance().bundlePath();
    if (!bundle)
        return std::nullopt;
    return platform::resolvedPath(*bundle);
}

QList<InstalledApp> scanFolderFor(const QString &folder, int depth, const std::optional<QString> &currentBundle)
{
    QList<InstalledApp> apps;
    auto visit = [&](const QString &bundlePath) {
        if (currentBundle && platform::resolvedPath(bundlePath) == *currentBundle)
            return;
        apps.append(InstalledApp::fromBundle(bundlePath));
    };
    walkForBundles(folder, depth, visit);
    return apps;
}

void sortByName(QList<InstalledApp> &apps)
{
    // One sort key per name instead of a full comparison per step; the order is the collator's.
    const QCollator collator = platform::LocaleService::instance().caseInsensitiveCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(apps.size()));
    for (const InstalledApp &app : std::as_const(apps))
        keys.push_back(collator.sortKey(app.name));
    std::vector<qsizetype> order(size_t(apps.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&keys](qsizetype a, qsizetype b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    QList<InstalledApp> sorted;
    sorted.reserve(apps.size());
    for (const qsizetype index : order)
        sorted.append(std::move(apps[index]));
    apps = std::move(sorted);
}

} // namespace

QStringList applicationFolders()
{
    return platform::Locations::instance().applicationFolders();
}

QList<InstalledApp> scanInstalledApps()
{
    const std::optional<QString> currentBundle = resolvedCurrentBundle();
    QStringList bundles;
    auto visit = [&](const QString &bundlePath) {
        if (!currentBundle || platform::resolvedPath(bundlePath) != *currentBundle)
            bundles.append(bundlePath);
    };
    for (const QString &folder : applicationFolders())
        walkForBundles(folder, 0, visit);
    // Reading the Info.plists is most of the scan: they are read side by side, each into its own place.
    QList<InstalledApp> apps(bundles.size());
    InstalledApp *const places = apps.data(); // detached once, here, before the threads write
    platform::forEachSideBySide(bundles.size(),
                                [&](qsizetype i) { places[i] = InstalledApp::fromBundle(bundles.at(i)); });
    sortByName(apps);
    return apps;
}

QList<InstalledApp> scanFolder(const QString &folder, int depth)
{
    return scanFolderFor(folder, depth, resolvedCurrentBundle());
}

QStringList findAppBundles(const QString &folder, int depth)
{
    QStringList bundles;
    auto visit = [&bundles](const QString &bundlePath) { bundles.append(bundlePath); };
    walkForBundles(folder, depth, visit);
    return bundles;
}

QStringList scannedFolders()
{
    QStringList folders;
    auto ignoreBundle = [](const QString &) {};
    for (const QString &folder : applicationFolders())
        walkForBundles(folder, 0, ignoreBundle, [&folders](const QString &listed, int depth) {
            if (depth > 0 || platform::isDirectory(listed).value_or(false))
                folders.append(listed);
        });
    return folders;
}

QSet<QString> installedBundleIdentifiers()
{
    return readInstalledIdentifiers().identifiers;
}

InstalledIdentifiers readInstalledIdentifiers()
{
    InstalledIdentifiers read;
    read.readSince = platform::wallClockNanoseconds();
    read.folders = applicationFolders();
    // The application folders' stamps come first, in order: they are listed through links.
    for (const QString &folder : std::as_const(read.folders)) {
        const QByteArray encoded = QFile::encodeName(folder);
        read.folderStamps.append({encoded, platform::stampOf(encoded, true)});
    }
    // Stamped before being listed or read: a change made meanwhile shows on the next check.
    const auto visitFolder = [&read](const QString &folder, int depth) {
        if (depth == 0)
            return;
        const QByteArray encoded = QFile::encodeName(folder);
        read.folderStamps.append({encoded, platform::stampOf(encoded, false)});
    };
    QStringList bundles;
    const auto visitBundle = [&bundles](const QString &bundle) { bundles.append(bundle); };
    for (const QString &folder : std::as_const(read.folders))
        walkForBundles(folder, 0, visitBundle, visitFolder);
    // Each Info.plist is stamped before it is read, side by side with the others; then the
    // readings are taken in the order the bundles were found.
    struct Reading
    {
        std::pair<QByteArray, platform::PathStamp> stamp;
        QStringList identifiers;
    };
    std::vector<Reading> readings(size_t(bundles.size()));
    platform::forEachSideBySide(bundles.size(), [&](qsizetype i) {
        const QString &bundle = bundles.at(i);
        const QByteArray infoPlist = QFile::encodeName(bundle + u"/Contents/Info.plist"_s);
        readings[size_t(i)].stamp = {infoPlist, platform::stampOf(infoPlist, true)};
        // What a damaged Info.plist still shows counts as installed too.
        readings[size_t(i)].identifiers = installedIdentifiersOf(bundle);
    });
    for (qsizetype i = 0; i < bundles.size(); ++i) {
        Reading &reading = readings[size_t(i)];
        read.infoPlistStamps.append(std::move(reading.stamp));
        for (const QString &identifier : std::as_const(reading.identifiers)) {
            if (identifier.isEmpty())
                continue;
            read.identifiers.insert(identifier.toLower());
            if (!read.identifierByBundle.contains(bundles.at(i)))
                read.identifierByBundle.insert(bundles.at(i), identifier);
        }
    }
    for (const auto &[path, stamp] : std::as_const(read.folderStamps))
        read.isTooRecent = read.isTooRecent || platform::isTooRecent(stamp, read.readSince);
    for (const auto &[path, stamp] : std::as_const(read.infoPlistStamps))
        read.isTooRecent = read.isTooRecent || platform::isTooRecent(stamp, read.readSince);
    identifierWalks.fetch_add(1, std::memory_order_relaxed);
    return read;
}

QHash<QString, QStringList> bundlesByIdentifier(const InstalledIdentifiers &read)
{
    QHash<QString, QStringList> bundles;
    for (auto it = read.identifierByBundle.cbegin(); it != read.identifierByBundle.cend(); ++it)
        bundles[it.value().toLower()].append(it.key());
    for (const QString &identifier : read.identifiers)
        if (!bundles.contains(identifier))
            bundles.insert(identifier, {});
    return bundles;
}

QHash<QString, QStringList> installedBundlesByIdentifier()
{
    return bundlesByIdentifier(readInstalledIdentifiers());
}

QHash<QString, QStringList> currentInstalledIdentifiers(const std::shared_ptr<const InstalledIdentifiers> &lastRead)
{
    if (lastRead && lastRead->isCurrent(applicationFolders()))
        return bundlesByIdentifier(*lastRead);
    return installedBundlesByIdentifier();
}

int identifierWalkCount()
{
    return identifierWalks.load(std::memory_order_relaxed);
}

bool isCurrentApplication(const QString &path)
{
    const std::optional<QString> currentBundle = resolvedCurrentBundle();
    return currentBundle && platform::resolvedPath(path) == *currentBundle;
}

} // namespace kestrune::CatalogScan
