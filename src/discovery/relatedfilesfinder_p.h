#pragma once

// The steps of RelatedFilesFinder::find(), open for tests and benchmarks; not part of the service.

#include "discovery/relatedfilesfinder.h"

#include <optional>

#include <QList>
#include <QSet>
#include <QString>

namespace kestrune {

// A folder to look in, the kind of what is found there, and the ending of the exact name.
struct CandidateLocation
{
    QString base;
    RelatedFile::Kind kind;
    QString suffix;
};

namespace RelatedFilesFinder {

// All of `library`, then all of `launchItems`, then the items of `byName` whose id neither holds.
QList<RelatedFile> joined(QList<RelatedFile> library, QList<RelatedFile> launchItems, const QList<RelatedFile> &byName);

// Unticks and marks the items that need administrator rights: with a shared identifier, the
// system-wide items may well belong to the other bundle.
void holdBackSharedItems(QList<RelatedFile> &items);

// Without `neighbours`, the loose rules know the other applications by `installedIdentifiers` alone.
QList<RelatedFile> searchLibrary(const InstalledApp &app, const QSet<QString> &installedIdentifiers,
                                 const InstalledNeighbours &neighbours = {});
QList<RelatedFile> searchLaunchItems(const InstalledApp &app, const QSet<QString> &installedIdentifiers,
                                     const InstalledNeighbours &neighbours = {});
QList<RelatedFile> searchByName(const InstalledApp &app, const InstalledNeighbours &neighbours = {});

// The vendor's family of a specific identifier ("com.example." for com.example.editor), when no
// other installed application has an identifier in it; empty otherwise and for com.apple.
QString familyPrefix(const QString &identifier, const QSet<QString> &installedIdentifiers,
                     const InstalledNeighbours &neighbours);
// "ABCDE12345.rest": ten capitals or digits and a dot; gives the rest in lower case, else nothing.
std::optional<QString> afterTeamPrefix(const QString &name);

QList<CandidateLocation> userLocations(const QString &library);
// The five locations under "/Library", under the platform root.
QList<CandidateLocation> systemLocations();
QList<RelatedFile> byHostPreferences(const QString &identifier, const QString &library,
                                     const QSet<QString> &installedIdentifiers);
QList<RelatedFile> groupContainers(const QString &identifier, const QString &library);

} // namespace RelatedFilesFinder

} // namespace kestrune
