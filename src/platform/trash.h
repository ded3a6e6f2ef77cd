#pragma once

#include "platform/service.h"

#include <functional>
#include <optional>

#include <QList>
#include <QString>

namespace kestrune::platform {

struct TrashOutcome
{
    bool success = false;
    // Why the item is still where it was, in English; empty on success.
    QString error;
    // The item stayed because the user may not take it out of its folder (or cannot even look at it);
    // an administrator could move it.
    bool needsAuthorization = false;
    // Where a moved item went: the Trash folder (the one holding "files" and "info") and its name
    // in "files". Empty unless it moved.
    QString trashFolder;
    QString entryName;
};

// The user whose Trash receives the items, and where that user's data folder is.
struct TrashOwner
{
    unsigned userId = 0;
    QString dataHome; // $XDG_DATA_HOME; the home Trash is its "Trash" folder
};

// The current user: the effective user id, $XDG_DATA_HOME or else $HOME/.local/share.
TrashOwner currentTrashOwner();

// One item of a batch, and what has to happen just before it moves (a launch agent's unloading).
struct TrashRequest
{
    QString path;
    std::function<void()> beforeMove = {};
};

// The only way the program takes a file away: a move into the Trash, never a deletion.
class Trash
{
    KESTRUNE_PLATFORM_SERVICE(Trash)

public:
    // Moves the item itself (a link is not followed) to the Trash; never throws.
    virtual TrashOutcome moveToTrash(const QString &path) = 0;
    // Moves the items in list order, each as moveToTrash() would, running each one's `beforeMove`
    // just before it moves; one outcome per item. Never throws.
    virtual QList<TrashOutcome> moveAllToTrash(const QList<TrashRequest> &requests);
};

// The freedesktop.org Trash: the home Trash for items on its volume, the volume's own Trash
// ("$topdir/.Trash/$uid" in a root-owned sticky ".Trash", or "$topdir/.Trash-$uid") for items
// elsewhere. An item whose folder is reached through a link (other than the platform root and the
// home folder themselves) is refused: it is not where its path says. The record in "info" is
// complete on disk before the item is renamed into "files", under a name that nothing in the
// Trash holds yet; an item is never copied, and nothing in the Trash is ever replaced. A batch
// writes all its records, makes them durable with one flush per volume, and only then renames its
// items; the records of items that did not come are removed, by the batch itself or, when it died
// on the way, by the next opening of that Trash.
class FreedesktopTrash final : public Trash
{
public:
    // The current user's Trash, located anew for every move.
    FreedesktopTrash() = default;
    // The Trash in `owner.dataHome`, for tests and tools that keep theirs elsewhere. The folders it
    // uses must belong to `owner.userId`, which is the user whose rights the move runs with.
    explicit FreedesktopTrash(TrashOwner owner);

    TrashOutcome moveToTrash(const QString &path) override;
    QList<TrashOutcome> moveAllToTrash(const QList<TrashRequest> &requests) override;

private:
    std::optional<TrashOwner> m_owner;
};

} // namespace kestrune::platform
