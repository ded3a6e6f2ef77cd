#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace kestrune::test {

// One item of a folder tree as it stood: its type, its content (a digest of a file's bytes, a
// link's target, a device's number) and its permission bits.
struct SnapshotEntry
{
    char type = '?'; // d folder, f file, l link, p FIFO, s socket, c/b device
    unsigned mode = 0;
    qint64 size = 0;
    QByteArray content;

    friend bool operator==(const SnapshotEntry &, const SnapshotEntry &) = default;
};

// Every item below a folder (the folder itself under ""), by its path relative to the folder as
// bytes, names that are not UTF-8 included. Walks trees of any depth and path length without
// holding a descriptor per level; links are recorded, never followed. Without `readContent`,
// files are not read (their content stays empty): a quick look at what is where.
using Snapshot = QMap<QByteArray, SnapshotEntry>;
Snapshot snapshotTree(const QString &folder, bool readContent = true);

// The items of `snapshot` at `path` and below it, by their path relative to `path`.
Snapshot subtree(const Snapshot &snapshot, const QByteArray &path);

// What differs between two snapshots, one line per path, for test failure messages.
QStringList differences(const Snapshot &expected, const Snapshot &actual, int limit = 20);

// Removes a tree of any depth and path length (QDir::removeRecursively stops at PATH_MAX).
// Test fixtures only.
void removeTree(const QString &folder);

} // namespace kestrune::test
