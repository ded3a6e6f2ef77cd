#include "orphans/orphanviewmodel.h"

#include "orphans/orphanfinder.h"
#include "removal/removalsteps.h"

#include <QPointer>
#include <QSet>

namespace kestrune {

OrphanViewModel::OrphanViewModel(QObject *parent)
    : QObject(parent)
{
}

bool OrphanViewModel::setSelected(const QString &id, bool selected)
{
    return RemovalSteps::setSelected(m_files, id, selected, [this](int row) { Q_EMIT fileChanged(row); });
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
        if (RemovalSteps::isLabelledLaunchAgent(item)) {
            // Whether it was loaded at all is not ours to judge: the plist is moved either way.
            co_await RemovalSteps::bootoutInBackground(*item.launchAgentLabel);
        }
        const TrashService::Result result = co_await RemovalSteps::trashInBackground(item.path);
        summary.results.append(RemovalSteps::removalResult(result));
        if (result.success) {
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

void OrphanViewModel::showFound(QList<RelatedFile> files)
{
    setFiles(std::move(files));
    setHasScanned(true);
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
