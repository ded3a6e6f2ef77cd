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
    missing, // nothing there, or any failure other than a refused permission
    accessible, // the item's status could be read
    restricted, // the status call was refused (errno 1 or 13)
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
    std::function<QList<RelatedFile>(const InstalledApp &, const QSet<QString> &, const InstalledNeighbours &)> library;
    std::function<QList<RelatedFile>(const InstalledApp &, const QSet<QString> &, const InstalledNeighbours &)>
        launchItems;
    std::function<QList<RelatedFile>(const InstalledApp &, const InstalledNeighbours &)> byName;

    // The catalogue's installed identifiers and the three searches of relatedfilesfinder_p.h.
    static Searches standard();
};
QCoro::Task<QList<RelatedFile>> find(InstalledApp app, Searches searches);

// Whether an installed bundle other than `app` carries `app`'s identifier (a user's copy, or a
// bundle that claims another product's identifier). Bundles compare with their links resolved.
bool isIdentifierShared(const InstalledApp &app, const QHash<QString, QStringList> &installedBundles);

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
