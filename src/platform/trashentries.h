#pragma once

#include <optional>
#include <utility>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace kestrune::platform::TrashEntries {

// One item in a freedesktop.org Trash: the Trash folder (holding "files" and "info") and its name
// in "files".
struct Entry
{
    QString trashFolder;
    QString name;

    friend bool operator==(const Entry &, const Entry &) = default;
};

enum class State {
    inTrash, // the entry and its record are there
    restored, // the entry left the Trash and something is at its original path again
    gone, // the entry left the Trash and nothing is at its original path: emptied or moved on
};

// Where items that were moved to the Trash at or after `since` went, one answer per path in input
// order: the newest entry whose record names that original path, in the user's home Trash or in
// the Trash of the path's volume. For moves that did not report their entry (the workspace's
// recycle, the authorisation helper).
QList<std::optional<Entry>> find(const QStringList &originalPaths, const QDateTime &since);

State state(const Entry &entry, const QString &originalPath);

struct RestoreOutcome
{
    bool success = false;
    // Why the item stayed in the Trash, in English; empty on success.
    QString error;
    // The entry or its original folder is not the user's to move: the helper could put it back.
    bool needsAuthorization = false;
    // Left alone on purpose: already restored, emptied, or its original path is taken.
    bool skipped = false;
};

// Renames the entry back to its original path without replacing anything there, then removes its
// record. Only an entry whose record still names `originalPath` is touched. Never throws.
RestoreOutcome restore(const Entry &entry, const QString &originalPath);

// Puts entries of the home Trash back with administrator rights through the authorisation helper,
// in one authorisation for the whole list; the first error message, or nothing. Blocks until the
// helper has finished (including any password dialog).
std::optional<QString> restoreWithAuthorization(const QList<std::pair<Entry, QString>> &items);

// Removes the record of an entry that has left the Trash ("info/<name>.trashinfo" in the open
// "info" folder); 0 or the errno.
int removeRecord(int infoFd, const QByteArray &entryName);

// The record's Path as it names the item: percent-decoded, and absolute for a volume's own Trash.
// Nothing for text that is no record.
std::optional<QString> recordedPath(const QByteArray &record, const QString &trashFolder);

} // namespace kestrune::platform::TrashEntries
