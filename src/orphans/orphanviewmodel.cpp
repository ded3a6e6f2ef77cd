#include "orphans/orphanviewmodel.h"

#include "discovery/launchagentservice.h"
#include "orphans/orphanfinder.h"
#include "platform/pools.h"
#include "removal/trashservice.h"

#include <QPointer>
#include <QSet>

namespace kestrune {

namespace {

// Each on the user-initiated pool, awaited without blocking the UI thread. The tasks are named
// locals: g++ 12 destroys a temporary twice when it dies inside the co_await expression.
QCoro::Task<> bootoutInBackground(QString label)
{
    QCoro::Task<bool> unloading =
        platform::runOn(platform::userInitiatedPool(), [label] { return LaunchAgentService::bootout(label); });
    co_await std::move(unloading);
}

QCoro::Task<bool> trashInBackground(QString path)
{
    QCoro::Task<TrashService::Result> moving =
        platform::runOn(platform::userInitiatedPool(), [path] { return TrashService::trash(path); });
    const TrashService::Result result = co_await std::move(moving);
    co_return result.success;
}

} // namespace

OrphanViewModel::OrphanViewModel(QObject *parent)
    : QObject(parent)
{
}

bool OrphanViewModel::setSelected(const QString &id, bool selected)
{
    bool found = false;
    for (qsizetype row = 0; row < m_files.size(); ++row) {
        RelatedFile &item = m_files[row];
        if (item.id() != id)
            continue;
        found = true;
        if (item.isSelected == selected)
            continue;
        item.isSelected = selected;
        Q_EMIT fileChanged(int(row));
    }
    return found;
}

QList<RelatedFile> OrphanViewModel::selectedFiles() const
{
    QList<RelatedFile> selected;
    for (const RelatedFile &item : m_files) {
        if (item.isSelected)
            selected.append(item);
    }
    return selected;
}

qint64 OrphanViewModel::selectedBytes() const
{
    qint64 total = 0;
    for (const RelatedFile &item : m_files) {
        if (item.isSelected)
            total += item.sizeBytes.value_or(0);
    }
    return total;
}

QCoro::Task<> OrphanViewModel::scan()
{
    QPointer<OrphanViewModel> self(this);
    setScanning(true);
    QList<RelatedFile> found = co_await OrphanFinder::find();
    if (!self)
        co_return;
    setFiles(std::move(found));
    setScanning(false);
    setHasScanned(true);
}

QCoro::Task<OrphanViewModel::Summary> OrphanViewModel::zap()
{
    Summary summary;
    const QList<RelatedFile> selected = selectedFiles();
    if (selected.isEmpty())
        co_return summary;

    // The moves work on the list taken now, so that a clean-up the user started runs to its end
    // even when the screen and its model go away meanwhile.
    QPointer<OrphanViewModel> self(this);
    setZapping(true);
    QSet<QString> moved;
    for (const RelatedFile &item : selected) {
        if (item.kind == RelatedFile::Kind::launchAgent && item.launchAgentLabel) {
            // Whether it was loaded at all is not ours to judge: the plist is moved either way.
            co_await bootoutInBackground(*item.launchAgentLabel);
        }
        const bool wasMoved = co_await trashInBackground(item.path);
        if (wasMoved) {
            ++summary.succeeded;
            moved.insert(item.id());
        } else {
            ++summary.failed;
        }
    }

    if (!self)
        co_return summary;
    if (!moved.isEmpty()) {
        QList<RelatedFile> remaining;
        for (const RelatedFile &item : std::as_const(self->m_files)) {
            if (!moved.contains(item.id()))
                remaining.append(item);
        }
        self->setFiles(std::move(remaining));
    }
    self->setZapping(false);
    co_return summary;
}

void OrphanViewModel::setFiles(QList<RelatedFile> files)
{
    m_files = std::move(files);
    Q_EMIT filesChanged();
}

void OrphanViewModel::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    Q_EMIT isScanningChanged();
}

void OrphanViewModel::setZapping(bool zapping)
{
    if (m_isZapping == zapping)
        return;
    m_isZapping = zapping;
    Q_EMIT isZappingChanged();
}

void OrphanViewModel::setHasScanned(bool scanned)
{
    if (m_hasScanned == scanned)
        return;
    m_hasScanned = scanned;
    Q_EMIT hasScannedChanged();
}

} // namespace kestrune
