#pragma once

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
};

// Moves one item to the Trash under the user's own rights. Synchronous; call it off the UI thread.
Result trash(const QString &path);

// Moves a batch that the user may not be able to move alone: one recycle request for the items
// that are there, then one authorised script for what is still in place; each item's success is
// decided by its absence at the end, and an item that was not there to begin with has failed (it
// was not moved by us). One result per input, in input order. Runs on the UI thread; the script
// blocks it while it runs (and while the password dialog is shown).
QCoro::Task<QList<Result>> trashWithAuthorization(QStringList paths);

} // namespace kestrune::TrashService
