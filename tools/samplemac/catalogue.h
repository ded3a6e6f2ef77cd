#pragma once

#include "libraryplace.h"
#include "plistencoder.h"

#include <QList>
#include <QString>

namespace kestrune::samplemac {

// Why Kestrune should tie a Library item to its application, or that it should not.
enum class Rule {
    identifier, // named exactly like the bundle identifier (with the folder's suffix)
    identifierExtension, // named like the identifier followed by "." and more
    byHost, // a per-host preference file
    groupContainer, // a group container named after the identifier
    launchProgram, // a launch plist whose program lies inside the bundle
    launchExtension, // a launch plist named like the identifier followed by "." and more
    launchName, // a launch plist named exactly like the identifier, its program elsewhere
    name, // named like the application (fuzzy)
    recentDocuments, // the application's list of recent documents
    crashReport, // a crash report of the application's executable
    vendorFamily, // named in the vendor's family (fuzzy)
    teamPrefixed, // a team's prefix before the identifier or the family (fuzzy)
    nameVariant, // a name that begins with the application's (fuzzy)
    none, // must not be tied to this application
};

enum class Shape { folder, preferencesFile, cookiesFile, launchPlist, helperTool, plainFile };

// One thing in a Library folder: planted for an application, left by a removed one, or kept.
struct LibraryItem
{
    Place place = Place::caches;
    QString name;
    Shape shape = Shape::folder;
    Rule rule = Rule::identifier;
    // A file of this many allocated bytes inside a folder item.
    qint64 largeBytes = 0;
    // A sparse disk image of this apparent size inside a folder item.
    qint64 sparseBytes = 0;
    // Launch plists: the label, and the program as a path in the tree ("root/…", "home/…") or a bare name.
    QString label;
    QString program;
    bool programAsArgument = false;
    bool createProgram = false;
    bool loaded = true;
    // An entry another application planted, recorded here only because this one must leave it alone.
    bool planted = true;
    QString belongsTo;
    // Why the item is not tied to the application, or why it must be kept.
    QString note;
    // Planted only when an application with this identifier is installed in the tree.
    QString requiresInstalled;
};

enum class Runnable { no, terminates, ignoresTerminate };

struct SampleApplication
{
    // Relative to the sample Mac's folder, e.g. "root/Applications/Lumen Browser.app".
    QString bundlePath;
    QString bundleName; // CFBundleName; empty: none
    QString displayName; // CFBundleDisplayName; empty: none
    QString identifier; // CFBundleIdentifier; empty: none
    QString version; // CFBundleShortVersionString; empty: none
    QString build; // CFBundleVersion
    QString executable;
    QString vendor;
    QString category;
    QString iconFile = QStringLiteral("AppIcon"); // CFBundleIconFile; empty: no icon
    PlistFormat format = PlistFormat::xml;
    bool hasInfoPlist = true;
    qint64 payloadBytes = 0;
    Runnable runnable = Runnable::no;
    // Empty for bundles the catalogue lists; otherwise why it does not.
    QString notListedReason;
    QList<LibraryItem> items;
    // Shared icons of generated applications; -1 for an icon of its own.
    int iconDesign = -1;
    // Made up for a large tree: small files, so that a hundred thousand of them stay light.
    bool madeUp = false;

    // The name Kestrune shows: the display name, else the bundle name, else the folder's name.
    QString expectedName() const;
};

struct RemovedApplication
{
    QString name;
    QString identifier;
    QList<LibraryItem> items;
    bool madeUp = false;
};

// The hand-made applications of the default tree, in the order they are made.
QList<SampleApplication> curatedApplications();
// Bundles that exist but that the catalogue must not list: hidden, inside another bundle, too deep,
// under /System/Applications.
QList<SampleApplication> unlistedBundles();
// Applications that are gone, with what they left behind.
QList<RemovedApplication> removedApplications();
// Names in the leftover folders that must never be reported as leftovers.
QList<LibraryItem> keptItems();

// Made-up applications beyond the hand-made ones, for large trees.
SampleApplication generatedApplication(int index);
RemovedApplication generatedRemovedApplication(int index);

} // namespace kestrune::samplemac
