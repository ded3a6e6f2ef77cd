/*
 * Supplies the building blocks of a removal: changing ticks in a list, and unloading agents and
 * moving items on a worker pool. Each background function takes its arguments by value and copies
 * them into its job, so the job needs nothing of the caller while it runs. In a batch, results and
 * unloading flags are matched to the items by position.
 */
#include "removal/removalsteps.h"

#include "discovery/launchagentservice.h"
#include "platform/pools.h"
#include "removal/trashservice.h"

namespace kestrune::RemovalSteps {

bool setSelected(QList<RelatedFile> &items, const QString &id, bool selected,
                 const std::function<void(int row)> &changed)
{
    bool found = false;
    for (qsizetype row = 0; row < items.size(); ++row) {
        RelatedFile &item = items[row];
        if (item.id() != id)
            continue;
        // Set before the comparison, so an item that already has the wanted tick still counts as
        // found although `changed` is not called for it.
        found = true;
        if (item.isSelected == selected)
            continue;
        item.isSelected = selected;
        changed(int(row));
    }
    return found;
}

bool isLabelledLaunchAgent(const RelatedFile &item)
{
    return item.kind == RelatedFile::Kind::launchAgent && item.launchAgentLabel.has_value();
}

// The tasks are named locals: g++ 12 destroys a capturing lambda twice when the temporary dies
// inside the co_await expression.
QCoro::Task<bool> bootoutInBackground(QString label)
{
    QCoro::Task<bool> unloading
        = platform::runOn(platform::userInitiatedPool(), [label] { return LaunchAgentService::bootout(label); });
    const bool unloaded = co_await std::move(unloading);
    co_return unloaded;
}

QCoro::Task<TrashService::Result> trashInBackground(QString path)
{
    QCoro::Task<TrashService::Result> moving
        = platform::runOn(platform::userInitiatedPool(), [path] { return TrashService::trash(path); });
    TrashService::Result result = co_await std::move(moving);
    co_return result;
}

QCoro::Task<BatchOutcome> trashAllInBackground(QList<RelatedFile> items)
{
    QCoro::Task<BatchOutcome> moving = platform::runOn(platform::userInitiatedPool(), [items] {
        BatchOutcome outcome;
        // Only an unloading can change a slot: with three items, of which the second is a labelled
        // agent that fails to unload, the list ends as true, false, true.
        outcome.unloaded = QList<bool>(items.size(), true);
        QList<TrashService::BatchItem> batch;
        batch.reserve(items.size());
        for (qsizetype index = 0; index < items.size(); ++index) {
            const RelatedFile &item = items.at(index);
            TrashService::BatchItem entry {item.path};
            if (isLabelledLaunchAgent(item)) {
                // `outcome` may be captured by reference because trashAll() runs these calls
                // before it returns, while the local is alive; the label is copied because `item`
                // lasts only for one pass of the loop.
                entry.beforeMove = [&outcome, index, label = *item.launchAgentLabel] {
                    outcome.unloaded[index] = LaunchAgentService::bootout(label);
                };
            }
            batch.append(std::move(entry));
        }
        outcome.results = TrashService::trashAll(batch);
        return outcome;
    });
    BatchOutcome outcome = co_await std::move(moving);
    co_return outcome;
}

RemovalResult removalResult(const TrashService::Result &result)
{
    if (result.success)
        return RemovalResult {result.path, RemovalResult::Outcome::moved, std::nullopt, result.trashEntry};
    return RemovalResult {result.path, RemovalResult::Outcome::failed, result.errorDescription};
}

} // namespace kestrune::RemovalSteps
