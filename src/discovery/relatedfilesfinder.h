#pragma once

#include "catalogue/installedapp.h"
#include "discovery/installedneighbours.h"
#include "discovery/normalizedname.h"
#include "discovery/relatedfile.h"

#include <functional>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kestrune {

enum class AccessState {
    missing,    // nothing there, or any failure other than a refused permission
    accessible, // the item's status could be read
    restricted, // the status call was refused (errno 1 or 13)
};

// A folder to look in, the kind of what is found there, and the ending of the exact name.
struct CandidateLocation
{
    QString base;
    RelatedFile::Kind kind;
    QString suffix;
};

// Finds what one installed application left in the user's and the system's Library folders.
namespace RelatedFilesFinder {

constexpr int minimumNameLength = 3;
// A name variant ("<Name> Desktop", "<Name>-helper") needs this much of the name before its ending.
constexpr int minimumVariantLength = 4;

// Runs the three searches at once off the UI thread and joins them: all of the identifier search,
// then the launch items, then the name matches that neither found. Never fails.
QCoro::Task<QList<RelatedFile>> find(InstalledApp app);

// The steps that find() runs, each on its own pool thread; tests and benchmarks wrap them to watch
// or hold back one search.
struct Searches
{
    // Lower-cased identifier: the installed bundles that carry it.
    std::function<QHash<QString, QStringList>()> installedIdentifiers;
    // Every installed bundle and the system's own, for the guard of the loose rules.
    std::function<QList<InstalledBundleMarks>()> installedBundles;
    std::function<QList<RelatedFile>(const InstalledApp &, const QSet<QString> &, const InstalledNeighbours &)>
        library;
    std::function<QList<RelatedFile>(const InstalledApp &, const QSet<QString> &, const InstalledNeighbours &)>
        launchItems;
    std::function<QList<RelatedFile>(const InstalledApp &, const InstalledNeighbours &)> byName;

    // The catalogue's installed identifiers and the three searches below.
    static Searches standard();
};
QCoro::Task<QList<RelatedFile>> find(InstalledApp app, Searches searches);

// All of `library`, then all of `launchItems`, then the items of `byName` whose id neither holds.
QList<RelatedFile> joined(QList<RelatedFile> library, QList<RelatedFile> launchItems, const QList<RelatedFile> &byName);

// Whether an installed bundle other than `app` carries `app`'s identifier (a user's copy, or a
// bundle that claims another product's identifier). Bundles compare with their links resolved.
bool isIdentifierShared(const InstalledApp &app, const QHash<QString, QStringList> &installedBundles);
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

AccessState accessState(const QString &path);
// The items whose folder really is where their path says: a Library folder that is a link (or lies
// behind one) holds someone else's files, not the application's. Only the platform root and the
// home folder themselves may be reached through links.
QList<RelatedFile> reachedAsNamed(QList<RelatedFile> items);
// Whether the standardised item lies directly in the standardised folder. An item whose path holds a
// ".." component or a NUL character never does: through a link in the folder, "link/../name" can
// name a place elsewhere although it reads as a child, and a NUL would cut the path short.
bool isDirectChild(const QString &item, const QString &folder);

} // namespace RelatedFilesFinder

} // namespace kestrune
