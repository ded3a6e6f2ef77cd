#pragma once

#include "discovery/relatedfile.h"
#include "removal/removalresult.h"
#include "removal/trashservice.h"

#include <functional>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrune {

// What the uninstall and the leftovers models both do with a list of items: the user's ticks, and
// the removal of one item without blocking the UI thread.
namespace RemovalSteps {

// Ticks or unticks every item with that id and calls `changed` with the row of each whose tick
// really changed; false when no item has it.
bool setSelected(QList<RelatedFile> &items, const QString &id, bool selected,
                 const std::function<void(int row)> &changed);

// A launch agent whose plist named its label: one that can be unloaded before its file moves.
bool isLabelledLaunchAgent(const RelatedFile &item);

// LaunchAgentService::bootout() and TrashService::trash() on the user-initiated pool, awaited
// without blocking the UI thread. True when the agent was unloaded; the move's own result.
QCoro::Task<bool> bootoutInBackground(QString label);
QCoro::Task<TrashService::Result> trashInBackground(QString path);

// The moves of a batch, in list order: each item's result, and whether its launch agent was unloaded
// (true for items that are not labelled launch agents).
struct BatchOutcome
{
    QList<TrashService::Result> results;
    QList<bool> unloaded;
};

// TrashService::trashAll() of the items on the user-initiated pool, each labelled launch agent
// unloaded with LaunchAgentService::bootout() just before its plist moves; awaited without blocking
// the UI thread.
QCoro::Task<BatchOutcome> trashAllInBackground(QList<RelatedFile> items);

// A move's result as the models report it.
RemovalResult removalResult(const TrashService::Result &result);

} // namespace RemovalSteps

} // namespace kestrune
