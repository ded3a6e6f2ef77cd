/*
 * Gathers what other applications are known by, so that loose matching can leave their files
 * alone. collect() walks the application folders once, and of() turns that list into lookup sets
 * for one application, leaving that application out. claimsFamily() and fitsName() then answer
 * from those sets without touching the disk.
 */
#include "discovery/installedneighbours.h"

#include "catalogue/catalogscan.h"
#include "discovery/normalizedname.h"
#include "platform/filesystem.h"
#include "platform/locations.h"

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

// Counts a character outside the basic plane once, where QString::size() would count two.
qsizetype codePointCount(const QString &text)
{
    return text.toUcs4().size();
}

bool claims(const QSet<QString> &identifiers, const QString &prefix, const QString &own)
{
    // The prefix must end in its dot. For "com.example." both "com.example" and "com.example.tool"
    // claim it, but "com.examples" does not.
    const QString bare = prefix.chopped(1);
    for (const QString &identifier : identifiers) {
        if (identifier != own && (identifier == bare || identifier.startsWith(prefix)))
            return true;
    }
    return false;
}

} // namespace

QList<InstalledBundleMarks> InstalledNeighbours::collect()
{
    QStringList folders = CatalogScan::applicationFolders();
    // The system's own bundles never count as installed applications, but their crash reports,
    // folders and names are theirs all the same.
    const auto &locations = platform::Locations::instance();
    folders << locations.systemPath(u"/System/Applications"_s)
            << locations.systemPath(u"/System/Library/CoreServices"_s);
    QList<InstalledBundleMarks> bundles;
    for (const QString &folder : std::as_const(folders)) {
        for (const QString &bundle : CatalogScan::findAppBundles(folder, 0))
            bundles.append(installedBundleMarksOf(bundle));
    }
    return bundles;
}

InstalledNeighbours InstalledNeighbours::of(const InstalledApp &app, const QList<InstalledBundleMarks> &bundles)
{
    InstalledNeighbours neighbours;
    // Resolved once, so that a bundle reached through a link is still recognised as the
    // application itself and does not block its own files.
    const QString own = platform::resolvedPath(app.path);
    for (const InstalledBundleMarks &bundle : bundles) {
        if (bundle.path == app.path || platform::resolvedPath(bundle.path) == own)
            continue;
        for (const QString &identifier : bundle.identifiers)
            neighbours.identifiers.insert(identifier);
        const QString name = RelatedFilesFinder::normalizedName(bundle.name);
        // Shorter names would fit too much by prefix: "go" would claim "google".
        if (codePointCount(name) >= 3)
            neighbours.normalizedNames.insert(name);
        if (bundle.executable && !bundle.executable->isEmpty()) {
            // Kept at any length, unlike the normalized form below.
            neighbours.executables.insert(bundle.executable->toLower());
            const QString executable = RelatedFilesFinder::normalizedName(*bundle.executable);
            if (codePointCount(executable) >= 3)
                neighbours.normalizedNames.insert(executable);
        }
    }
    return neighbours;
}

bool InstalledNeighbours::claimsFamily(const QString &prefix, const QString &own, const QSet<QString> &installed) const
{
    return claims(identifiers, prefix, own) || claims(installed, prefix, own);
}

bool InstalledNeighbours::fitsName(const QString &normalized) const
{
    // The direction matters: with "foo" known, "foohelper" fits, but "fo" does not.
    for (const QString &name : normalizedNames) {
        if (normalized.startsWith(name))
            return true;
    }
    return false;
}

} // namespace kestrune
