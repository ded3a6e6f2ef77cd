#pragma once

#include "catalogue/installedapp.h"
#include "catalogue/installedidentifiers.h"

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QObject>
#include <QProperty>

#include <qcoro/qcorotask.h>

namespace kestrune {

// The catalogue of one main window: the installed applications sorted by name, their bundle sizes
// filled in as they are measured. Lives on the UI thread; the scans and measurements run off it.
class AppListViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    static constexpr int maxConcurrentMeasurements = 6;

    explicit AppListViewModel(QObject *parent = nullptr);

    const QList<InstalledApp> &apps() const { return m_apps; }
    bool isLoading() const { return m_isLoading.value(); }

    // Rescans the folders, replaces the list, then measures every size; done when the last size is in.
    QCoro::Task<> refresh();
    // The same, for a change seen on disk: the list stays on screen while the folders are rescanned.
    QCoro::Task<> refreshInPlace();
    // The first record with that path, or nothing (also for no id).
    std::optional<InstalledApp> app(const std::optional<QString> &id) const;
    // Removes every record with the record's path.
    void remove(const InstalledApp &app);
    // The listed record with the same path, or the given one inserted at the top and measured.
    InstalledApp addOrFind(const InstalledApp &app);
    QCoro::Task<> measureSizeIfMissing(const QString &path);
    // Stores the size in the first record with that path; nothing when there is none.
    void setSize(qint64 bytes, const QString &path);
    // Measures every record, at most six at a time, records without a size first.
    QCoro::Task<> measureAllSizes();

    // How one bundle's size is measured: DiskUsage::allocatedSizeInBackground unless replaced, which
    // tests and benchmarks do to watch or time the measurements.
    using SizeMeasurement = std::function<QCoro::Task<qint64>(QString path)>;
    void setSizeMeasurement(SizeMeasurement measurement);

    // What the last refresh read of the installed identifiers; null before one has completed.
    std::shared_ptr<const InstalledIdentifiers> installedIdentifiers() const { return m_installedIdentifiers; }

Q_SIGNALS:
    // The list was replaced, or records were inserted or removed.
    void appsChanged();
    // One record's size was stored in place (also a change of the list).
    void appSizeChanged(const QString &path);
    void isLoadingChanged();

private:
    QCoro::Task<> rescan(bool showLoading);
    // Runs on by itself: a refresh does not wait for it.
    QCoro::Task<> storeInstalledIdentifiers(QCoro::Task<InstalledIdentifiers> reading);

    QList<InstalledApp> m_apps;
    // A write of the value already held emits nothing.
    Q_OBJECT_BINDABLE_PROPERTY(AppListViewModel, bool, m_isLoading, &AppListViewModel::isLoadingChanged)
    SizeMeasurement m_measureSize;
    std::shared_ptr<const InstalledIdentifiers> m_installedIdentifiers;
};

} // namespace kestrune
