#include "removal/uninstallviewmodel.h"

#include "catalogue/applistviewmodel.h"
#include "discovery/relatedfilesfinder.h"
#include "platform/filesystem.h"
#include "platform/locations.h"
#include "removal/removalsteps.h"
#include "removal/runningappservice.h"
#include "removal/trashservice.h"

#include <QPointer>
#include <QSet>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace kestrune {

UninstallViewModel::UninstallViewModel(InstalledApp app, QObject *parent) : QObject(parent), m_app(std::move(app))
{ }

void UninstallViewModel::setApp(const InstalledApp &app)
{
    if (app == m_app)
        return;
    m_app = app;
    Q_EMIT appChanged();
}

void UninstallViewModel::setBundleSizeBytes(std::optional<qint64> bytes)
{
    if (m_app.bundleSizeBytes == bytes)
        return;
    m_app.bundleSizeBytes = bytes;
    Q_EMIT appChanged();
}

void UninstallViewModel::setRelatedFiles(const QList<RelatedFile> &files)
{
    m_relatedFiles = files;
    Q_EMIT relatedFilesChanged();
}

bool UninstallViewModel::setSelected(const QString &id, bool selected)
{
    return RemovalSteps::setSelected(m_relatedFiles, id, selected, [this](int row) { Q_EMIT relatedFileChanged(row); });
}

QList<RelatedFile> UninstallViewModel::selectedFiles() const
{
    QList<RelatedFile> selected;
    QSet<QString> seen;
    for (const RelatedFile &item : m_relatedFiles) {
        if (!item.isSelected || item.isAccessRestricted)
            continue;
        // A path listed twice is moved once: a second move of it could only fail.
        const QString id = item.id();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        selected.append(item);
    }
    return selected;
}

qint64 UninstallViewModel::selectedBytes() const
{
    qint64 total = 0;
    for (const RelatedFile &item : selectedFiles())
        total += item.sizeBytes.value_or(0);
    return total;
}

bool UninstallViewModel::canRemoveApp() const
{
    if (AppListViewModel::isCurrentApplication(m_app.path))
        return false;
    const QString systemFolder = platform::Locations::instance().systemPath(u"/System/"_s);
    return !m_app.path.startsWith(systemFolder);
}

void UninstallViewModel::refreshRunningState()
{
    setAppRunning(!RunningAppService::runningInstances(m_app).isEmpty());
}

QCoro::Task<> UninstallViewModel::scan()
{
    QPointer<UninstallViewModel> self(this);
    setScanning(true);
    const std::optional<unsigned> owner = platform::ownerId(m_app.path);
    setAppProtected(owner.has_value() && *owner == 0);
    refreshRunningState();

    const InstalledApp snapshot = m_app;
    RelatedFilesFinder::Searches searches = RelatedFilesFinder::Searches::standard();
    if (m_installedIdentifiers) {
        searches.installedIdentifiers = [lastRead = m_installedIdentifiers] {
            return AppListViewModel::currentInstalledIdentifiers(lastRead);
        };
    }
    QList<RelatedFile> found = co_await RelatedFilesFinder::find(snapshot, std::move(searches));
    if (!self)
        co_return;
    setRelatedFiles(found);
    setScanning(false);
}

QCoro::Task<UninstallViewModel::ZapSummary> UninstallViewModel::zap()
{
    ZapSummary summary;
    if (!canRemoveApp()) {
        summary.failed = 1;
        co_return summary;
    }

    // Everything below works on copies, so that an uninstall the user confirmed runs to its end even
    // when the screen and its model go away meanwhile.
    QPointer<UninstallViewModel> self(this);
    const QString bundlePath = m_app.path;
    const bool isProtected = m_isAppProtected;
    QList<RelatedFile> selected = selectedFiles();
    setZapping(true);

    bool bundleMoved = false;
    if (isProtected) {
        const QStringList bundle {bundlePath};
        const QList<TrashService::Result> results = co_await TrashService::trashWithAuthorization(bundle);
        bundleMoved = results.size() == 1 && results.first().success;
    } else {
        bundleMoved = co_await RemovalSteps::trashInBackground(bundlePath);
    }
    if (!bundleMoved) {
        if (self)
            self->setZapping(false);
        summary.failed = 1;
        co_return summary;
    }
    if (self)
        selected = self->selectedFiles();
    summary.succeeded = 1;

    QList<RelatedFile> needingRights;
    for (const RelatedFile &item : selected) {
        if (item.requiresAdmin) {
            needingRights.append(item);
            continue;
        }
        if (RemovalSteps::isLabelledLaunchAgent(item)) {
            const bool unloaded = co_await RemovalSteps::bootoutInBackground(*item.launchAgentLabel);
            if (!unloaded)
                ++summary.launchAgentBootoutFailures;
        }
        const bool moved = co_await RemovalSteps::trashInBackground(item.path);
        if (moved)
            ++summary.succeeded;
        else
            ++summary.failed;
    }

    if (!needingRights.isEmpty()) {
        // Every agent of the batch is unloaded before any of its items moves.
        for (const RelatedFile &item : needingRights) {
            if (!RemovalSteps::isLabelledLaunchAgent(item))
                continue;
            const bool unloaded = co_await RemovalSteps::bootoutInBackground(*item.launchAgentLabel);
            if (!unloaded)
                ++summary.launchAgentBootoutFailures;
        }
        QStringList paths;
        for (const RelatedFile &item : needingRights)
            paths.append(item.path);
        const QList<TrashService::Result> results = co_await TrashService::trashWithAuthorization(paths);
        for (const TrashService::Result &result : results) {
            if (result.success)
                ++summary.succeeded;
            else
                ++summary.failed;
        }
    }

    summary.appRemoved = true;
    if (self)
        self->setZapping(false);
    co_return summary;
}

void UninstallViewModel::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    Q_EMIT isScanningChanged();
}

void UninstallViewModel::setZapping(bool zapping)
{
    if (m_isZapping == zapping)
        return;
    m_isZapping = zapping;
    Q_EMIT isZappingChanged();
}

void UninstallViewModel::setAppProtected(bool isProtected)
{
    if (m_isAppProtected == isProtected)
        return;
    m_isAppProtected = isProtected;
    Q_EMIT isAppProtectedChanged();
}

void UninstallViewModel::setAppRunning(bool running)
{
    if (m_isAppRunning == running)
        return;
    m_isAppRunning = running;
    Q_EMIT isAppRunningChanged();
}

} // namespace kestrune
