#pragma once

#include "platform/trash.h"
#include "platform/trashentries.h"

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kestrune::TrashService {

// The outcome of moving one item to the Trash.
struct Result
{
    QString path; // exactly as the caller passed it
    bool success = false; // the item is no longer at `path`
    std::optional<QString> errorDescription; // why it is still there; absent on success
    // Where it went in the Trash, when that could be told.
    std::optional<platform::TrashEntries::Entry> trashEntry {};
};

// Moves one item to the Trash under the user's own rights. Synchronous; call it off the UI thread.
Result trash(const QString &path);

// One item of a batch, and what has to happen just before it moves (a launch agent's unloading).
using BatchItem = platform::TrashRequest;

// Moves the items to the Trash under the user's own rights, in list order, running each one's
// `beforeMove` just before it moves; one result per item, in list order. Every record is on disk
// before its item moves, but the records of a batch are written and made durable together, which
// costs far less than a trash() per item. Synchronous; call it off the UI thread.
QList<Result> trashAll(const QList<BatchItem> &items);

// Moves a batch that the user may not be able to move alone: one recycle request for the items
// that are there, under the user's own rights, then one authorised move (platform::AuthorizedTrash)
// for what is still in place; each item's success is decided by its absence at the end, and an
// item that was not there to begin with has failed (it was not moved by us). One result per input,
// in input order. Both moves run on the user-initiated pool, so the UI thread stays free while the
// password dialog is shown.
QCoro::Task<QList<Result>> trashWithAuthorization(QStringList paths);

} // namespace kestrune::TrashService
