#include "catalogue/applistviewmodel.h"

#include "catalogue/catalogscan.h"
#include "catalogue/diskusage.h"
#include "platform/bundleicon.h"
#include "platform/pools.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <QHash>
#include <QPointer>

namespace kestrune {

namespace {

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
    : QObject(parent), m_measureSize([](QString path) { return DiskUsage::allocatedSizeInBackground(path); })
{ }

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
        m_isLoading = true;
    QCoro::Task<QList<InstalledApp>> scan
        = platform::runOn(platform::userInitiatedPool(), [] { return CatalogScan::scanInstalledApps(); });
    // Beside the scan: the searches for a selected application take the identifiers from here
    // while the folders stay as they were, instead of walking them for each selection.
    QCoro::Task<InstalledIdentifiers> reading
        = platform::runOn(platform::userInitiatedPool(), [] { return CatalogScan::readInstalledIdentifiers(); });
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
        m_isLoading = false;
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

} // namespace kestrune
