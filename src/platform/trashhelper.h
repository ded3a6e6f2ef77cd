#pragma once

#include "platform/trash.h"

#include <map>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

namespace kestrune::platform::TrashHelper {

// The user that pkexec runs the helper for, from PKEXEC_UID and the password database alone.
struct Caller
{
    unsigned userId = 0;
    unsigned groupId = 0;
    QString name;
    QString home; // the home folder the password database names, links resolved
};

// As root: the user named by PKEXEC_UID. Otherwise the real user, who gains nothing by it.
// Nothing, with `error` set, when that user cannot be known.
std::optional<Caller> caller(QString *error);

// The Mac folders inside "/Library" whose direct children an uninstall may ask the helper to move.
const QStringList &systemLibraryFolders();

// Moves items for the caller into the caller's own Trash. Only what an uninstall can ask for is
// moved: a bundle (a folder named "….app") below "/Applications" or "~/Applications", or a direct
// child of one of the system Library folders; each is reached from `root` (or the home folder)
// without following any link. Running as root, everything but the rename of the item itself is
// done with the caller's own rights, so the Trash folders are the caller's and no link they lay
// can lead the helper anywhere the caller could not go alone. The Trash of each volume is opened
// once for all the items, and then used through its open folders.
class Mover final
{
public:
    Mover(Caller caller, QString root);
    ~Mover();
    Mover(const Mover &) = delete;
    Mover &operator=(const Mover &) = delete;

    TrashOutcome move(const QString &path);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Puts the entry `entryName` of the caller's own home Trash back at `destination`, for an item that
// went through the helper: the Trash is opened as the caller without following links; the entry
// must be root's and writable by root alone (the user cannot make such an item, so it came from a
// place of root's), its record must name `destination`, and `destination` must be a place the
// helper moves from, reached without links and free (nothing is replaced). The record is removed
// as the caller.
TrashOutcome restore(const Caller &caller, const QString &root, const QString &entryName, const QString &destination);

// The helper's command line: `[--root FOLDER] -- PATH...`, or `[--root FOLDER] --restore -- NAME PATH...`
// with pairs of an entry name in the home Trash and the location to put it back to (`--root` only when `acceptsRoot`: a
// build for tests, where the folder must belong to root and be writable by no one else). Writes
// one NUL-terminated message per item that stayed; 0 when every item moved, 1 when some stayed,
// 2 on bad usage.
int run(const QStringList &arguments, bool acceptsRoot);

} // namespace kestrune::platform::TrashHelper
