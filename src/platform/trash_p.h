#pragma once

// The steps of a move into the freedesktop.org Trash, shared by the program's own Trash and the
// authorisation helper. Not part of the platform's interface.

#include "platform/posixhandle.h"
#include "platform/trash.h"

#include <functional>
#include <optional>

#include <sys/stat.h>

#include <QByteArray>
#include <QString>

namespace kestrune::platform::trashsteps {

// The item, reached through its open parent folder.
struct Item
{
    PosixHandle parent; // O_PATH descriptor of the folder that holds the item
    QByteArray name; // the item's name in that folder
    struct stat status = {}; // of the item itself, links not followed
    QString path; // as the caller named it
    QString originalPath; // the item's real location, as the record stores it
};

// One Trash folder with "info" and "files" open, for the items of one volume.
struct Folders
{
    PosixHandle trash;
    PosixHandle info;
    PosixHandle files;
    QString path; // the Trash folder, for messages
    QString topdir; // the volume's top folder, for a volume's own Trash; empty for the home Trash
    dev_t device = 0; // of "files"
};

// The rename of the item into "files", which the helper performs with other rights than the rest.
using Rename = std::function<int(int fromFd, const QByteArray &from, int toFd, const QByteArray &to)>;

TrashOutcome refused(const QString &path, const QString &reason, bool needsAuthorization = false);
TrashOutcome itemUnreachable(const QString &path, int error);

// Checks the item found in `item.parent` (not a mount point, its status read) and fills in its
// status; a refusal, or nothing when it may go on.
std::optional<TrashOutcome> inspect(Item &item);

// Opens the Trash that takes the item, creating what is missing with the current (file-system)
// user's rights: the home Trash inside `owner.dataHome` when the item is on its volume, otherwise
// the volume's own Trash. Every folder is checked on its open descriptor.
std::optional<TrashOutcome> openFolders(const Item &item, const TrashOwner &owner, Folders &folders);

// The record in "info" of an item that is still to move.
struct Record
{
    QByteArray name; // the item's name in "files"; the record's own name adds ".trashinfo"
    int attempt = 0; // the last of the names tried for the item
    ino_t inode = 0; // of the record's file, which tells it from any later record of that name
    PosixHandle file; // the record, open until it is durable
};

// Writes the record, makes it durable, renames the item into "files" with `rename`, and makes that
// durable; removes the record again when the rename fails.
TrashOutcome moveInto(const Item &item, const Folders &folders, const Rename &rename);

// The steps of moveInto() for a batch, whose records are all made durable at once before any item moves.
// Refuses an item that the folders cannot take: on another volume, or holding the Trash.
std::optional<TrashOutcome> checkDestination(const Item &item, const Folders &folders);
// Writes the item's record under the first name after `record.attempt` that neither "info" nor
// "files" holds. The record is not durable yet.
std::optional<TrashOutcome> writeRecord(const Item &item, const Folders &folders, Record &record);
// Removes the record of an item that stayed; false when it could not be removed.
bool discardRecord(const Folders &folders, Record &record);
// The refusal for a record that could not be made durable.
TrashOutcome recordNotWritten(const QString &path, int error);
// The refusal for a rename into "files" that failed with `error`.
TrashOutcome renameFailed(const Item &item, const Folders &folders, int error);

// For tests: called in a batch once its records are durable, before each rename, with the number
// of items that the run has renamed so far.
using BatchHook = void (*)(qsizetype renamed);
void setBeforeRenameHook(BatchHook hook);

int renameWithoutReplacing(int fromFd, const QByteArray &from, int toFd, const QByteArray &to);

} // namespace kestrune::platform::trashsteps
