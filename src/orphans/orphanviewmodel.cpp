#include "orphans/orphanviewmodel.h"

#include "orphans/orphanfinder.h"
#include "removal/removalhistory.h"
#include "removal/removalsteps.h"

#include <QPointer>
#include <QSet>

namespace kestrune {

OrphanViewModel::OrphanViewModel(QObject *parent) : QObject(parent)
{ }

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
    m_isScanning = true;
    QList<RelatedFile> found = co_await OrphanFinder::find();
    if (!self)
        co_return;
    setFiles(std::move(found));
    m_isScanning = false;
    m_hasScanned = true;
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
    m_isZapping = true;
    // One batch, in list order; a labelled agent is unloaded just before its plist moves, and whether
    // it was loaded at all is not ours to judge: the plist is moved either way.
    const RemovalSteps::BatchOutcome outcome = co_await RemovalSteps::trashAllInBackground(selected);
    QSet<QString> moved;
    for (qsizetype index = 0; index < selected.size(); ++index) {
        const RelatedFile &item = selected.at(index);
        const TrashService::Result result = index < outcome.results.size()
            ? outcome.results.at(index)
            : TrashService::Result {item.path, false, std::nullopt};
        summary.results.append(RemovalSteps::removalResult(result));
        if (result.success) {
            ++summary.succeeded;
            moved.insert(item.id());
        } else {
            ++summary.failed;
        }
    }

    const std::optional<RemovalHistory::Removal> recorded
        = co_await RemovalHistory::recordInBackground(QString(), summary.results);
    if (recorded)
        summary.historyId = recorded->id;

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
    self->m_isZapping = false;
    co_return summary;
}

void OrphanViewModel::showFound(QList<RelatedFile> files)
{
    setFiles(std::move(files));
    m_hasScanned = true;
}

void OrphanViewModel::setFiles(QList<RelatedFile> files)
{
    m_files = std::move(files);
    Q_EMIT filesChanged();
}

} // namespace kestrune
