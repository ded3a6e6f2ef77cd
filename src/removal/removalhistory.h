#pragma once

#include "platform/trashentries.h"
#include "removal/removalresult.h"

#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrune::RemovalHistory {

// One item that a removal moved, and the Trash entry it became.
struct Item
{
    QString originalPath;
    platform::TrashEntries::Entry trashEntry;

    // The entry's location: its Trash folder's "files" and its name there.
    QString trashPath() const;

    friend bool operator==(const Item &, const Item &) = default;
};

// One uninstall or leftovers clean-up.
struct Removal
{
    QString id;
    QDateTime date;
    QString app; // the application's name; empty for a leftovers clean-up
    QList<Item> items;

    friend bool operator==(const Removal &, const Removal &) = default;
};

using State = platform::TrashEntries::State;

// "inTrash", "restored", "gone", as kestrune-cli writes them.
QString caseName(State state);

// $XDG_DATA_HOME/kestrune/history.json ($HOME/.local/share when XDG_DATA_HOME is not absolute).
QString filePath();

// Every recorded removal, oldest first; nothing for a missing or unreadable history.
QList<Removal> load();
std::optional<Removal> find(const QString &id);

// Adds the removal of what `results` moved (each with its Trash entry) to the history, written
// atomically: a temporary file in the history's folder, synced, renamed over the old one, and the
// folder synced. The new removal, or nothing when nothing moved or the history could not be written.
// The oldest removals beyond the last 200 are dropped.
std::optional<Removal> record(const QString &app, const QList<RemovalResult> &results);
// record() on the user-initiated pool, awaited without blocking the UI thread.
QCoro::Task<std::optional<Removal>> recordInBackground(QString app, QList<RemovalResult> results);

// Replaces the whole history as record() writes it; false, with `error` set, when it could not.
bool save(const QList<Removal> &removals, QString *error = nullptr);

State state(const Item &item);

// What putting one removal back did with each of its items.
struct RestoredItem
{
    Item item;
    State before = State::gone; // its state when the restore began
    State after = State::gone;
    bool restored = false; // this restore put it back
    QString error; // why not, when it was not
};

struct RestoreReport
{
    std::optional<Removal> removal; // nothing for an unknown id
    QList<RestoredItem> items;

    int restoredCount() const;
    // Every item came back through this restore.
    bool isComplete() const;
};

// Puts every item of the removal back to its original path, never replacing anything: an item that
// is no longer in the Trash (the user restored it or emptied the Trash) or whose original path is
// taken is skipped and reported. Items that only root may put back go through the authorisation
// helper, in one authorisation. Blocks; call it off the UI thread.
RestoreReport restore(const QString &id);
QCoro::Task<RestoreReport> restoreInBackground(QString id);

} // namespace kestrune::RemovalHistory
