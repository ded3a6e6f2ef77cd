#pragma once

#include "platform/pathstamp.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kestrune {

// The installed identifiers as one walk of the application folders read them, with what the
// folders and Info.plists looked like then, so that a later reader can tell whether they still
// hold without walking again. Made by CatalogScan::readInstalledIdentifiers(); never changed
// afterwards, so that any thread may read it.
struct InstalledIdentifiers
{
    // Lower-cased identifiers of every installed bundle, the running program's own included.
    QSet<QString> identifiers;
    // Each bundle's identifier as read (letter case kept), by bundle path; a bundle without one is
    // absent.
    QHash<QString, QString> identifierByBundle;
    // When the walk began (wall clock, nanoseconds since the epoch).
    qint64 readSince = 0;
    // The application folders walked, in order.
    QStringList folders;
    // Every folder the walk listed or tried to list, the application folders first, in order
    // (stamped through links, as they are listed).
    QList<std::pair<QByteArray, platform::PathStamp>> folderStamps;
    // The Info.plist of every bundle found, stamped through links, as it is read.
    QList<std::pair<QByteArray, platform::PathStamp>> infoPlistStamps;
    // Some stamp was taken too close to a change to vouch for it.
    bool isTooRecent = false;

    // Whether the folders and Info.plists still look as they did: a status call for each. A walk
    // made now would then find the same identifiers.
    bool isCurrent(const QStringList &currentFolders) const;
};

} // namespace kestrune
