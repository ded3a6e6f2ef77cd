#pragma once

#include <optional>

#include <QList>
#include <QProcessEnvironment>
#include <QString>

namespace kestrune::test {

// One entry of a freedesktop.org Trash folder, read from its "info" record.
struct TrashEntry
{
    QString name; // in "files"
    QString recordedPath; // the record's Path, percent-decoding undone (relative in a volume's Trash)
    QString deletionDate;
};

// The entries of a Trash folder (".../Trash", ".../.Trash-0"), records without Path included as "".
QList<TrashEntry> trashEntries(const QString &trashFolder);

// Whether the Trash folder holds an entry whose record names `recordedPath`.
bool hasTrashEntryFor(const QString &trashFolder, const QString &recordedPath);

// Whether anything is at the path, a symbolic link whose target is gone included: what a move to the
// Trash has to take away.
bool isPresent(const QString &path);

// $XDG_DATA_HOME/Trash of this test process.
QString homeTrashFolder();

// What Debian's trash-list prints for the environment: one "date time path" line per item, the path
// decoded as trash-cli reads it. Nothing when trash-list cannot be run.
std::optional<QString> trashList(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// The folder with links resolved, for comparing with recorded paths.
QString realFolder(const QString &folder);

} // namespace kestrune::test
