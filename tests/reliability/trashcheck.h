#pragma once

#include "treesnapshot.h"

#include <QString>
#include <QStringList>

namespace kestrune::test {

// The items that left `folder` between two snapshots of it: gone, while the folder they were in
// stayed. Full paths.
QStringList movedItems(const QString &folder, const Snapshot &before, const Snapshot &after);

// What is wrong with the moved items: each must be in the Trash folder, recorded under its own
// path, exactly as it was before (every file's bytes, every link, every mode). Empty when nothing.
QStringList checkMovedIntoTrash(const QString &folder, const Snapshot &before, const QStringList &moved,
                                const QString &trashFolder);

// What is wrong with the Trash folder itself: a record without its item, or an item without its
// record. Empty when nothing.
QStringList checkTrashIsWhole(const QString &trashFolder);

} // namespace kestrune::test
