#pragma once

#include "catalogue/installedapp.h"
#include "discovery/relatedfile.h"

#include <QList>
#include <QSet>
#include <QString>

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

// Runs the three searches at once off the UI thread and joins them: all of the identifier search,
// then the launch items, then the name matches that neither found. Never fails.
QCoro::Task<QList<RelatedFile>> find(InstalledApp app);

QList<RelatedFile> searchLibrary(const InstalledApp &app, const QSet<QString> &installedIdentifiers);
QList<RelatedFile> searchLaunchItems(const InstalledApp &app, const QSet<QString> &installedIdentifiers);
QList<RelatedFile> searchByName(const InstalledApp &app);

QList<CandidateLocation> userLocations(const QString &library);
// The five locations under "/Library", under the platform root.
QList<CandidateLocation> systemLocations();
QList<RelatedFile> byHostPreferences(const QString &identifier, const QString &library);
QList<RelatedFile> groupContainers(const QString &identifier, const QString &library);

AccessState accessState(const QString &path);
// Whether the standardised item lies directly in the standardised folder.
bool isDirectChild(const QString &item, const QString &folder);
// Lower case, letters and numbers only (Unicode classes, by code point).
QString normalizedName(const QString &name);

} // namespace RelatedFilesFinder

} // namespace kestrune
