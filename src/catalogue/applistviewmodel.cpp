#include "catalogue/applistviewmodel.h"

#include "catalogue/diskusage.h"
#include "platform/bundleicon.h"
#include "platform/filesystem.h"
#include "platform/localeservice.h"
#include "platform/locations.h"
#include "platform/mainbundle.h"
#include "platform/pathstamp.h"
#include "platform/pools.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <vector>

#include <QCollator>
#include <QFile>
#include <QHash>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace kestrune {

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
    void operator()(const QString &, int) const {}
};

// Lists `folder` and the folders below it down to the deepest listed depth, handing every ".app"
// entry to `visit` in listing order, and every folder to `visitFolder` before it is listed. Bundles
// are never entered; links to folders are not followed.
template<typename Visit, typename VisitFolder = NoFolderVisit>
void walkForBundles(const QString &folder, int depth, Visit &visit, VisitFolder &&visitFolder = {})
{
    if (depth > AppListViewModel::maxScanDepth)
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

std::atomic<int> identifierWalks{0};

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

std::optional<QString> iconFileName(const InstalledApp &app)
{
    return app.icon ? app.icon->iconFileName() : std::nullopt;
}

// Whether two lists show the same: equal records (by every field, not only the path) in the same
// order. A refresh that finds nothing new then keeps the old records and their decoded icons.
bool showSame(const QList<InstalledApp> &a, const QList<InstalledApp> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const InstalledApp &x, const InstalledApp &y) {
        return x.path == y.path && x.name == y.name && x.bundleIdentifier == y.bundleIdentifier
            && x.version == y.version && x.bundleSizeBytes == y.bundleSizeBytes && iconFileName(x) == iconFileName(y);
    });
}

struct MeasurementQueue
{
    QStringList paths;
    qsizetype next = 0;
};

// Measures queued paths one after another until the queue is empty; several of these share one
// queue to keep that many measurements in flight. A result for a model that is gone is dropped.
QCoro::Task<> measureQueued(QPointer<AppListViewModel> model, std::shared_ptr<MeasurementQueue> queue,
                            AppListViewModel::SizeMeasurement measure)
{
    while (model && queue->next < queue->paths.size()) {
        const QString path = queue->paths.at(queue->next++);
        // Made before it is awaited: g++ 12 may destroy temporaries made inside co_await twice.
        QCoro::Task<qint64> measurement = measure(path);
        const qint64 size = co_await std::move(measurement);
        if (!model)
            co_return;
        model->setSize(size, path);
    }
}

} // namespace

AppListViewModel::AppListViewModel(QObject *parent)
    : QObject(parent)
    , m_measureSize([](QString path) { return DiskUsage::allocatedSizeInBackground(path); })
{
}

void AppListViewModel::setSizeMeasurement(SizeMeasurement measurement)
{
    m_measureSize = std::move(measurement);
}

QCoro::Task<> AppListViewModel::refresh()
{
    return rescan(true);
}

QCoro::Task<> AppListViewModel::refreshInPlace()
{
    return rescan(false);
}

QCoro::Task<> AppListViewModel::rescan(bool showLoading)
{
    const QPointer<AppListViewModel> self(this);
    QHash<QString, qint64> knownSizes;
    for (const InstalledApp &app : std::as_const(m_apps)) {
        if (app.bundleSizeBytes)
            knownSizes.insert(app.path, *app.bundleSizeBytes);
    }
    if (showLoading)
        setLoading(true);
    QCoro::Task<QList<InstalledApp>> scan =
        platform::runOn(platform::userInitiatedPool(), [] { return scanInstalledApps(); });
    // Beside the scan: the searches for a selected application take the identifiers from here
    // while the folders stay as they were, instead of walking them for each selection.
    QCoro::Task<InstalledIdentifiers> reading =
        platform::runOn(platform::userInitiatedPool(), [] { return readInstalledIdentifiers(); });
    [[maybe_unused]] QCoro::Task<> storing = storeInstalledIdentifiers(std::move(reading));
    QList<InstalledApp> scanned = co_await std::move(scan);
    if (!self)
        co_return;
    for (InstalledApp &app : scanned) {
        const auto known = knownSizes.constFind(app.path);
        app.bundleSizeBytes = known != knownSizes.cend() ? std::optional<qint64>(*known) : std::nullopt;
    }
    if (!showSame(m_apps, scanned)) {
        m_apps = std::move(scanned);
        Q_EMIT appsChanged();
    }
    if (showLoading)
        setLoading(false);
    co_await measureAllSizes();
}

QCoro::Task<> AppListViewModel::storeInstalledIdentifiers(QCoro::Task<InstalledIdentifiers> reading)
{
    const QPointer<AppListViewModel> self(this);
    InstalledIdentifiers identifiers = co_await std::move(reading);
    // The bundles stay: a selection's search tells by them whether another bundle shares its identifier.
    if (self)
        self->m_installedIdentifiers = std::make_shared<const InstalledIdentifiers>(std::move(identifiers));
}

std::optional<InstalledApp> AppListViewModel::app(const std::optional<QString> &id) const
{
    if (!id)
        return std::nullopt;
    for (const InstalledApp &app : m_apps) {
        if (app.path == *id)
            return app;
    }
    return std::nullopt;
}

void AppListViewModel::remove(const InstalledApp &app)
{
    if (m_apps.removeIf([&app](const InstalledApp &listed) { return listed.path == app.path; }) > 0)
        Q_EMIT appsChanged();
}

InstalledApp AppListViewModel::addOrFind(const InstalledApp &app)
{
    if (std::optional<InstalledApp> listed = this->app(app.path))
        return *listed;
    m_apps.prepend(app);
    Q_EMIT appsChanged();
    // Runs on by itself; the task object may go, the measurement completes and stores its result.
    [[maybe_unused]] QCoro::Task<> measurement = measureSizeIfMissing(app.path);
    return app;
}

QCoro::Task<> AppListViewModel::measureSizeIfMissing(const QString &path)
{
    const QPointer<AppListViewModel> self(this);
    const QString measuredPath = path; // the caller's string may not outlive the measurement
    const auto found = std::find_if(m_apps.cbegin(), m_apps.cend(),
                                    [&measuredPath](const InstalledApp &app) { return app.path == measuredPath; });
    if (found == m_apps.cend() || found->bundleSizeBytes)
        co_return;
    QCoro::Task<qint64> measurement = m_measureSize(measuredPath);
    const qint64 size = co_await std::move(measurement);
    if (!self)
        co_return;
    setSize(size, measuredPath);
}

void AppListViewModel::setSize(qint64 bytes, const QString &path)
{
    for (InstalledApp &app : m_apps) {
        if (app.path != path)
            continue;
        if (app.bundleSizeBytes != bytes) {
            app.bundleSizeBytes = bytes;
            Q_EMIT appSizeChanged(path);
        }
        return;
    }
}

QCoro::Task<> AppListViewModel::measureAllSizes()
{
    auto queue = std::make_shared<MeasurementQueue>();
    queue->paths.reserve(m_apps.size());
    for (const InstalledApp &app : std::as_const(m_apps)) {
        if (!app.bundleSizeBytes)
            queue->paths.append(app.path);
    }
    for (const InstalledApp &app : std::as_const(m_apps)) {
        if (app.bundleSizeBytes)
            queue->paths.append(app.path);
    }
    const qsizetype workerCount = std::min<qsizetype>(maxConcurrentMeasurements, queue->paths.size());
    std::vector<QCoro::Task<>> workers;
    workers.reserve(size_t(workerCount));
    for (qsizetype i = 0; i < workerCount; ++i)
        workers.push_back(measureQueued(QPointer<AppListViewModel>(this), queue, m_measureSize));
    for (QCoro::Task<> &worker : workers)
        co_await std::move(worker);
}

void AppListViewModel::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

QStringList AppListViewModel::applicationFolders()
{
    const platform::Locations &locations = platform::Locations::instance();
    QStringList folders{locations.systemPath(u"/Applications"_s)};
    if (const std::optional<QString> user = locations.userApplicationsPath())
        folders.append(*user);
    return folders;
}

QList<InstalledApp> AppListViewModel::scanInstalledApps()
{
    const std::optional<QString> currentBundle = resolvedCurrentBundle();
    QList<InstalledApp> apps;
    for (const QString &folder : applicationFolders())
        apps.append(scanFolderFor(folder, 0, currentBundle));
    sortByName(apps);
    return apps;
}

QList<InstalledApp> AppListViewModel::scanFolder(const QString &folder, int depth)
{
    return scanFolderFor(folder, depth, resolvedCurrentBundle());
}

QStringList AppListViewModel::findAppBundles(const QString &folder, int depth)
{
    QStringList bundles;
    auto visit = [&bundles](const QString &bundlePath) { bundles.append(bundlePath); };
    walkForBundles(folder, depth, visit);
    return bundles;
}

QStringList AppListViewModel::scannedFolders()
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

QSet<QString> AppListViewModel::installedBundleIdentifiers()
{
    return readInstalledIdentifiers().identifiers;
}

InstalledIdentifiers AppListViewModel::readInstalledIdentifiers()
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
    const auto visitBundle = [&read](const QString &bundle) {
        const QByteArray infoPlist = QFile::encodeName(bundle + u"/Contents/Info.plist"_s);
        read.infoPlistStamps.append({infoPlist, platform::stampOf(infoPlist, true)});
        // What a damaged Info.plist still shows counts as installed too.
        for (const QString &identifier : installedIdentifiersOf(bundle)) {
            if (identifier.isEmpty())
                continue;
            read.identifiers.insert(identifier.toLower());
            if (!read.identifierByBundle.contains(bundle))
                read.identifierByBundle.insert(bundle, identifier);
        }
    };
    for (const QString &folder : std::as_const(read.folders))
        walkForBundles(folder, 0, visitBundle, visitFolder);
    for (const auto &[path, stamp] : std::as_const(read.folderStamps))
        read.isTooRecent = read.isTooRecent || platform::isTooRecent(stamp, read.readSince);
    for (const auto &[path, stamp] : std::as_const(read.infoPlistStamps))
        read.isTooRecent = read.isTooRecent || platform::isTooRecent(stamp, read.readSince);
    identifierWalks.fetch_add(1, std::memory_order_relaxed);
    return read;
}

QHash<QString, QStringList> AppListViewModel::bundlesByIdentifier(const InstalledIdentifiers &read)
{
    QHash<QString, QStringList> bundles;
    for (auto it = read.identifierByBundle.cbegin(); it != read.identifierByBundle.cend(); ++it)
        bundles[it.value().toLower()].append(it.key());
    for (const QString &identifier : read.identifiers)
        if (!bundles.contains(identifier))
            bundles.insert(identifier, {});
    return bundles;
}

QHash<QString, QStringList> AppListViewModel::installedBundlesByIdentifier()
{
    return bundlesByIdentifier(readInstalledIdentifiers());
}

QHash<QString, QStringList> AppListViewModel::currentInstalledIdentifiers(
    const std::shared_ptr<const InstalledIdentifiers> &lastRead)
{
    if (lastRead && lastRead->isCurrent(applicationFolders()))
        return bundlesByIdentifier(*lastRead);
    return installedBundlesByIdentifier();
}

int AppListViewModel::identifierWalkCount()
{
    return identifierWalks.load(std::memory_order_relaxed);
}

bool AppListViewModel::isCurrentApplication(const QString &path)
{
    const std::optional<QString> currentBundle = resolvedCurrentBundle();
    return currentBundle && platform::resolvedPath(path) == *currentBundle;
}

} // namespace kestrune
