#pragma once

#include "catalogue/installedapp.h"
#include "catalogue/installedidentifiers.h"

#include <memory>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The walk of the application folders for bundles, without model state: safe on any thread. The
// catalogue's model lists what it finds, the searches for related items and leftovers take the
// installed identifiers from it.
namespace kestrune::CatalogScan {

inline constexpr int maxScanDepth = 2;

QStringList applicationFolders();
QList<InstalledApp> scanInstalledApps();
QList<InstalledApp> scanFolder(const QString &folder, int depth);
QStringList findAppBundles(const QString &folder, int depth);
// Every folder the scan lists, the application folders first; those that do not exist are left out.
QStringList scannedFolders();
// Lower-cased identifiers of every installed bundle, the running program's own included; those a
// damaged Info.plist still shows count too (installedIdentifiersOf).
QSet<QString> installedBundleIdentifiers();
// The same walk, keeping the bundles that carry each identifier, in the order they were found.
QHash<QString, QStringList> installedBundlesByIdentifier();
// The bundles of one walk's reading by lower-cased identifier.
QHash<QString, QStringList> bundlesByIdentifier(const InstalledIdentifiers &read);
// The same walk, keeping what it read and what the folders looked like.
InstalledIdentifiers readInstalledIdentifiers();
// The identifiers of `lastRead` while the folders still look as they did then, else a new walk's.
QHash<QString, QStringList> currentInstalledIdentifiers(const std::shared_ptr<const InstalledIdentifiers> &lastRead);
// How many walks for installed identifiers this process has made; for tests and benchmarks.
int identifierWalkCount();
// Whether the location is the running program's own bundle (links resolved, paths standardised).
bool isCurrentApplication(const QString &path);

} // namespace kestrune::CatalogScan
