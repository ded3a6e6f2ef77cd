/*
 * Searches the Library folders for what belongs to an application and returns it as one list of
 * RelatedFile records. find first collects the installed bundles, because the identifiers and
 * neighbours derived from them decide which loosely matching names belong to another application.
 * It then starts three searches side by side: by identifier, by launch plist and by name. Each of
 * them builds unmeasured records, drops those whose folder is not reached as named, and measures
 * what is left. joined merges the lists, with name matches giving way to the other two, and items
 * that need administrator rights are held back when another bundle has the same identifier.
 */
#include "discovery/relatedfilesfinder.h"
#include "discovery/relatedfilesfinder_p.h"

#include "catalogue/catalogscan.h"
#include "catalogue/diskusage.h"
#include "discovery/launchagentservice.h"
#include "discovery/pathnames.h"
#include "platform/filesystem.h"
#include "platform/locations.h"
#include "platform/pools.h"

#include <cerrno>

#include <QDir>
#include <QHash>

using namespace Qt::StringLiterals;

namespace kestrune::RelatedFilesFinder {

namespace {

using Kind = RelatedFile::Kind;
using Confidence = RelatedFile::MatchConfidence;
using FoundBy = RelatedFile::FoundBy;

// Its size is measured by withSizes, together with the other items of its search.
RelatedFile readableItem(const QString &path, Kind kind, bool isSelected, Confidence confidence, bool requiresAdmin,
                         FoundBy foundBy, std::optional<QString> label = std::nullopt)
{
    // The fields are filled by position: the first literal false is isAccessRestricted, the second
    // isIdentifierShared. Moving a field in RelatedFile means changing this line and
    // restrictedItem together.
    return RelatedFile {path,          kind,  std::nullopt, isSelected, confidence, false, std::move(label),
                        requiresAdmin, false, foundBy};
}

// Measures every readable item side by side, so that one large folder does not hold up the others.
QList<RelatedFile> withSizes(QList<RelatedFile> items)
{
    QStringList paths;
    for (const RelatedFile &item : std::as_const(items)) {
        if (!item.isAccessRestricted)
            paths.append(item.path);
    }
    // The sizes are read back in the order of paths, so both loops must skip the same items. With
    // A readable, B restricted and C readable, paths holds A and C, and C takes sizes.at(1).
    const QList<qint64> sizes = DiskUsage::allocatedSizes(paths);
    qsizetype next = 0;
    for (RelatedFile &item : items) {
        if (!item.isAccessRestricted)
            item.sizeBytes = sizes.at(next++);
    }
    return items;
}

// The items of byHostPreferences and groupContainers, not measured yet.
QList<RelatedFile> byHostPreferenceItems(const QString &identifier, const QString &library,
                                         const QSet<QString> &installedIdentifiers);
QList<RelatedFile> groupContainerItems(const QString &identifier, const QString &library,
                                       const QSet<QString> &installedIdentifiers, const QString &family);

// An item whose status was refused never starts selected, whatever rule found it. Marking it
// restricted also keeps it out of withSizes, so its size stays absent.
RelatedFile restrictedItem(const QString &path, Kind kind, Confidence confidence, bool requiresAdmin, FoundBy foundBy)
{
    return RelatedFile {path, kind, std::nullopt, false, confidence, true, std::nullopt, requiresAdmin, false, foundBy};
}

// One record for the item in the state its status call gave; nothing when it is missing.
void appendByAccess(QList<RelatedFile> &result, const QString &path, Kind kind, Confidence confidence,
                    bool isSelectedWhenReadable, bool requiresAdmin, FoundBy foundBy)
{
    switch (accessState(path)) {
    case AccessState::accessible:
        result.append(readableItem(path, kind, isSelectedWhenReadable, confidence, requiresAdmin, foundBy));
        break;
    case AccessState::restricted:
        result.append(restrictedItem(path, kind, confidence, requiresAdmin, foundBy));
        break;
    case AccessState::missing:
        break;
    }
}

// Joins as plain text, so folder should come without a trailing slash: the seen set in
// searchLocation compares paths letter by letter, and "/a//b" would not equal "/a/b".
QString childPath(const QString &folder, const QString &name)
{
    return folder + u'/' + name;
}

// Whether the rest of a team-prefixed name (lower case) names this application or, with a
// family, its vendor: "com.example.editor", "com.example.editor.sync", "group.com.example.editor",
// "com.example", "com.example.shared".
bool namesTeamItem(const QString &rest, const QString &lowered, const QString &family,
                   const QSet<QString> &installedIdentifiers)
{
    const QString group = u"group."_s + lowered;
    for (const QString &own : {lowered, group}) {
        if (rest == own)
            return true;
        // This answer is final. If a name refused here went on to the family rule,
        // "com.example.editor.sync" would be accepted after all, since it starts with
        // "com.example.". The mid(6) removes "group.", so that "group.com.example.editor.sync" is
        // compared as "com.example.editor.sync".
        if (rest.startsWith(own + u'.'))
            return !LaunchAgentService::belongsToMoreSpecificApp(rest.startsWith(group) ? rest.mid(6) : rest, lowered,
                                                                 installedIdentifiers);
    }
    // A family ends with its dot, so "com.example." without its last character is the vendor's
    // bare name, and the prefix test takes "com.example.shared". An empty family has to be ruled
    // out first, because every string starts with the empty one.
    return !family.isEmpty() && (rest == family.chopped(1) || rest.startsWith(family));
}

// The exact candidate, then (for a specific identifier) every entry whose name extends the
// identifier, lies in the vendor's family, or carries a team's prefix before either.
void searchLocation(QList<RelatedFile> &result, QSet<QString> &seen, const CandidateLocation &location,
                    const QString &identifier, bool specific, bool requiresAdmin,
                    const QSet<QString> &installedIdentifiers, const QString &family)
{
    const QString candidate = childPath(location.base, identifier + location.suffix);
    // An identifier that contains a slash or ".." would lead to a path elsewhere than directly in
    // this folder; such a candidate is not looked at.
    if (isDirectChild(candidate, location.base) && !seen.contains(candidate)) {
        // Marked before its status is known, so the listing below does not add a second record for
        // the same path.
        seen.insert(candidate);
        appendByAccess(result, candidate, location.kind, Confidence::exact, true, requiresAdmin, FoundBy::identifier);
    }
    // An identifier that is not specific is good for the exact name alone; as a prefix it could
    // take in the items of unrelated applications.
    if (!specific)
        return;
    const auto entries = platform::listDirectory(location.base);
    if (!entries)
        return;
    const QString lowered = identifier.toLower();
    const QString prefix = lowered + u'.';
    // In the other folders a team's prefix is not looked for; groupContainerItems applies the same
    // rule to the group containers.
    const bool takesTeams = location.kind == Kind::container || location.kind == Kind::applicationScripts;
    for (const auto &entry : *entries) {
        const QString name = entry.name.toLower();
        FoundBy foundBy = FoundBy::identifierExtension;
        // Another spelling of the exact candidate is not the vendor's other product.
        const bool spellsIdentifier = name == lowered || name == (lowered + location.suffix).toLower();
        // The identifier's own extensions come first because they also start with the family:
        // "com.example.editor.sync" would otherwise be taken as the vendor's and start unticked. A
        // name that belongs to a more specific application is dropped at once and does not reach
        // the family rule.
        if (name.startsWith(prefix)) {
            if (LaunchAgentService::belongsToMoreSpecificApp(name, identifier, installedIdentifiers))
                continue;
        } else if (!family.isEmpty() && !spellsIdentifier && name.startsWith(family) && name.size() > family.size()) {
            // For the family "com.example." this is an entry such as "com.example.viewer". The
            // size test refuses an entry that consists of the family text and nothing more.
            foundBy = FoundBy::vendorFamily;
        } else if (const auto rest = takesTeams ? afterTeamPrefix(entry.name) : std::nullopt;
                   rest && namesTeamItem(*rest, lowered, family, installedIdentifiers)) {
            // afterTeamPrefix was given the name as it is spelled on disk, because it accepts
            // capitals only and would refuse the lower-case copy.
            foundBy = FoundBy::teamPrefixed;
        } else {
            continue;
        }
        if (!isDirectChild(entry.path, location.base) || seen.contains(entry.path))
            continue;
        seen.insert(entry.path);
        // Only an extension of the identifier is certain enough to start ticked. Family and team
        // matches may serve the vendor's other products, so they are fuzzy and left for the user
        // to tick.
        const bool exact = foundBy == FoundBy::identifierExtension;
        appendByAccess(result, entry.path, location.kind, exact ? Confidence::exact : Confidence::fuzzy, exact,
                       requiresAdmin, foundBy);
    }
}

// Well-known places nested in the Library folders whose entries are named after the identifier.
struct NestedPlace
{
    QString folder; // under ~/Library
    Kind kind;
    FoundBy foundBy;
    // With "icloud." here, the entry looked for is "icloud.com.example.editor".
    QString before; // the entry's name is before + identifier + one of the endings
    QStringList endings;
    bool takesExtensions = false; // "<identifier>.more" too
};

const QList<NestedPlace> &nestedPlaces()
{
    static const QList<NestedPlace> table {
        {u"Application Support/com.apple.sharedfilelist/com.apple.LSSharedFileList.ApplicationRecentDocuments"_s,
         Kind::applicationSupport,
         FoundBy::recentDocuments,
         {},
         {u".sfl"_s, u".sfl2"_s, u".sfl3"_s}},
        {u"Caches/com.plausiblelabs.crashreporter.data"_s, Kind::caches, FoundBy::crashReport, {}, {QString()}},
        {u"Caches/com.crashlytics.data"_s, Kind::caches, FoundBy::crashReport, {}, {QString()}},
        {u"Caches/CloudKit/com.apple.bird"_s, Kind::caches, FoundBy::identifier, u"icloud."_s, {QString()}},
        {u"Preferences/com.apple.FileProvider"_s,
         Kind::preferences,
         FoundBy::identifier,
         {},
         {QString(), u".plist"_s},
         true},
    };
    return table;
}

// Entries are compared without regard to case, as the Mac's file system does.
void searchNestedPlaces(QList<RelatedFile> &result, const QString &library, const QString &identifier,
                        const QSet<QString> &installedIdentifiers)
{
    const QString lowered = identifier.toLower();
    // Needed just for the places that take extensions; the exact names below are compared for
    // every identifier.
    const bool specific = LaunchAgentService::isSpecificIdentifier(lowered);
    for (const NestedPlace &place : nestedPlaces()) {
        const QString folder = childPath(library, place.folder);
        const auto entries = platform::listDirectory(folder);
        if (!entries)
            continue;
        const QString stem = place.before + lowered;
        for (const auto &entry : *entries) {
            const QString name = entry.name.toLower();
            FoundBy foundBy = place.foundBy;
            bool matches = false;
            for (const QString &ending : place.endings)
                matches = matches || name == stem + ending;
            // The whole name is handed over for comparison with installed identifiers. That fits
            // while a place that takes extensions has nothing in before; with a prefix there, the
            // name would no longer begin with an identifier.
            if (!matches && place.takesExtensions && specific && name.startsWith(stem + u'.')
                && !LaunchAgentService::belongsToMoreSpecificApp(name, lowered, installedIdentifiers)) {
                matches = true;
                foundBy = FoundBy::identifierExtension;
            }
            // No seen set is needed: these entries lie deeper than the ones searchLocation lists,
            // and each folder is listed once.
            if (matches && isDirectChild(entry.path, folder))
                appendByAccess(result, entry.path, place.kind, Confidence::exact, true, false, foundBy);
        }
    }
}

struct MacLocation
{
    QString macPath;
    Kind kind;
    QString suffix;
};

// Kept as Mac paths: the platform root is applied when the table is read, so a root chosen later
// (a test's tree, a tool's sample Mac) is honoured.
const QList<MacLocation> &macSystemLocations()
{
    static const QList<MacLocation> table {
        {u"/Library/Application Support"_s, Kind::applicationSupport, QString()},
        {u"/Library/Caches"_s, Kind::caches, QString()},
        {u"/Library/Preferences"_s, Kind::preferences, u".plist"_s},
        {u"/Library/Logs"_s, Kind::logs, QString()},
        {u"/Library/PrivilegedHelperTools"_s, Kind::privilegedHelper, QString()},
    };
    return table;
}

void appendLaunchItems(QList<RelatedFile> &result, const InstalledApp &app, const QString &folder, Kind kind,
                       bool requiresAdmin, const QSet<QString> &installedIdentifiers, const QString &family)
{
    // Only agents carry their label into the record; for a daemon launchAgentLabel stays absent.
    const bool keepsLabel = kind == Kind::launchAgent;
    for (const auto &match : LaunchAgentService::matches(app, folder, installedIdentifiers, family)) {
        const Confidence confidence = match.isConfident ? Confidence::exact : Confidence::fuzzy;
        // The family is asked first, so a match that has both marks is shown as the vendor's and
        // not as this application's own program. The name is what remains when neither mark is
        // set.
        const FoundBy foundBy = match.byFamily ? FoundBy::vendorFamily
            : match.byProgram                  ? FoundBy::launchAgentProgram
                                               : FoundBy::launchAgentName;
        // isConfident sets the confidence and the initial tick alike, so a fuzzy launch item never
        // starts selected.
        result.append(readableItem(match.path, kind, match.isConfident, confidence, requiresAdmin, foundBy,
                                   keepsLabel ? match.label : std::nullopt));
    }
}

// Characters as the user reads them: a letter outside the Basic Multilingual Plane counts once.
qsizetype codePointCount(const QString &text)
{
    return text.toUcs4().size();
}

// Folders of the system's own that an application's name may begin with; never offered.
bool isSystemFolderName(const QString &stem)
{
    // Entries have to be written as normalizedName returns them, since the stem is normalised
    // before the lookup; one in any other form would never be found.
    static const QSet<QString> names {
        u"addressbook"_s,
        u"callhistorydb"_s,
        u"callhistorytransactions"_s,
        u"clouddocs"_s,
        u"cloudkit"_s,
        u"crashreporter"_s,
        u"diagnosticreports"_s,
        u"dock"_s,
        u"fileprovider"_s,
        u"icloud"_s,
        u"knowledge"_s,
        u"kscrashreports"_s,
        u"mobilesync"_s,
        u"syncservices"_s,
        u"familycircle"_s,
        u"animoji"_s,
    };
    return names.contains(normalizedName(stem));
}

// The vendor's own folder names, "example" and "examplecom" for com.example.editor, while no other
// installed application is of that vendor.
QStringList vendorNamesOf(const InstalledApp &app, const InstalledNeighbours &neighbours)
{
    if (!app.bundleIdentifier)
        return {};
    // No installed identifiers are passed, so the neighbours alone can claim the family. For
    // com.example.editor the result is "com.example.".
    const QString family = familyPrefix(*app.bundleIdentifier, {}, neighbours);
    if (family.isEmpty())
        return {};
    // "com.example." splits into "com" and "example", with the empty part after the last dot
    // skipped. A longer family such as "com.example.suite." still gives "example", the second
    // part.
    const QStringList parts = family.split(u'.', Qt::SkipEmptyParts);
    const QString vendor = normalizedName(parts.value(1));
    // A short vendor name would match too many folders, and one that equals the name of another
    // installed application may be that application's folder.
    if (codePointCount(vendor) < minimumVariantLength || neighbours.normalizedNames.contains(vendor))
        return {};
    return {vendor, vendor + normalizedName(parts.value(0))};
}

// Reports the system files under the name of the executable: "<executable>_<date>_<host>.crash"
// and the like, "<executable>-<date>.ips", "<executable>_<UUID>.plist".
bool namesCrashReport(const QString &name, const QString &executable, const QStringList &endings, bool needsDate,
                      const QSet<QString> &otherExecutables)
{
    // The caller passes name and executable in lower case. At least two characters must follow the
    // executable, which also keeps the separator's index in range.
    if (name.size() <= executable.size() + 1 || !name.startsWith(executable))
        return false;
    const QChar separator = name.at(executable.size());
    if (separator != u'_' && separator != u'-')
        return false;
    // The digit stands for the start of the date: for the executable "foo",
    // "foo_2024-01-02_mac.crash" has "2" at index 4 and passes, while
    // "foo_helper_2024-01-02_mac.crash" has "h" there and is refused.
    if (needsDate && (name.size() <= executable.size() + 2 || !name.at(executable.size() + 1).isDigit()))
        return false;
    if (!endings.contains(PathNames::pathExtension(name)))
        return false;
    // "Foo_Helper_2024…" is the report of an application whose executable is "Foo_Helper".
    for (const QString &other : otherExecutables) {
        // Matters even where a date is required. With "foo" and another executable "foo-2", the
        // name "foo-2_2024-01-02_mac.crash" passes the digit test, since "2" follows the dash.
        // Here it is refused, because "foo-2" is longer, begins the name and is followed by "_".
        if (other.size() > executable.size() && other.startsWith(executable) && name.startsWith(other)
            && name.size() > other.size() && (name.at(other.size()) == u'_' || name.at(other.size()) == u'-'))
            return false;
    }
    return true;
}

void searchCrashReports(QList<RelatedFile> &result, const InstalledApp &app, const QString &library,
                        const InstalledNeighbours &neighbours)
{
    if (!app.executable)
        return;
    const QString executable = app.executable->toLower();
    // Reports carry just the executable's name, so a very short one, or one that another installed
    // application also uses, cannot tell whose they are. The whole search ends here, the KSCrash
    // folder included.
    if (codePointCount(executable) < minimumNameLength || neighbours.executables.contains(executable)
        || executable.contains(u'/'))
        return;
    static const QStringList reportEndings {u"crash"_s, u"ips"_s, u"diag"_s, u"spin"_s, u"hang"_s};
    static const QStringList plistEnding {u"plist"_s};
    const struct
    {
        QString folder;
        Kind kind;
        bool requiresAdmin;
        // False for the plists, where a UUID follows the separator and may begin with a letter.
        bool needsDate;
        const QStringList &endings;
    } folders[] = {
        {library + u"/Logs/DiagnosticReports"_s, Kind::logs, false, true, reportEndings},
        {platform::Locations::instance().systemPath(u"/Library/Logs/DiagnosticReports"_s), Kind::logs, true, true,
         reportEndings},
        {library + u"/Application Support/CrashReporter"_s, Kind::applicationSupport, false, false, plistEnding},
    };
    for (const auto &folder : folders) {
        const auto entries = platform::listDirectory(folder.folder);
        if (!entries)
            continue;
        for (const auto &entry : *entries) {
            // Compared in lower case, but the record keeps entry.path in the spelling the disk
            // gave.
            if (namesCrashReport(entry.name.toLower(), executable, folder.endings, folder.needsDate,
                                 neighbours.executables)
                && isDirectChild(entry.path, folder.folder))
                result.append(readableItem(entry.path, folder.kind, true, Confidence::exact, folder.requiresAdmin,
                                           FoundBy::crashReport));
        }
    }
    // KSCrash files its reports under the application's name: not this application's alone.
    const QString reports = library + u"/Caches/KSCrashReports"_s;
    if (const auto entries = platform::listDirectory(reports)) {
        const QString key = normalizedName(app.name);
        for (const auto &entry : *entries) {
            const QString normalized = normalizedName(entry.name);
            // The executable may match as it is, having passed the length test above. The
            // application's name gets its own length test, since it can be much shorter than the
            // executable's.
            const bool fits
                = entry.name.toLower() == executable || (codePointCount(key) >= minimumNameLength && normalized == key);
            if (fits && !neighbours.normalizedNames.contains(normalized) && isDirectChild(entry.path, reports))
                result.append(
                    readableItem(entry.path, Kind::caches, false, Confidence::fuzzy, false, FoundBy::crashReport));
        }
    }
}

} // namespace

// The record is taken by value: a coroutine may suspend after its caller's arguments are gone, and
// a reference would then dangle.
QCoro::Task<QList<RelatedFile>> find(InstalledApp app)
{
    QList<RelatedFile> result = co_await find(std::move(app), Searches::standard());
    co_return result;
}

// Binds each step to the real scan. The two-argument find accepts other callables in their place;
// there installedBundles may be empty and then stands for no neighbours, while the rest are called
// without such a test.
Searches Searches::standard()
{
    return Searches {
        &CatalogScan::installedBundlesByIdentifier, &InstalledNeighbours::collect,
        [](const InstalledApp &app, const QSet<QString> &installed, const InstalledNeighbours &others) {
            return searchLibrary(app, installed, others);
        },
        [](const InstalledApp &app, const QSet<QString> &installed, const InstalledNeighbours &others) {
            return searchLaunchItems(app, installed, others);
        },
        [](const InstalledApp &app, const InstalledNeighbours &others) { return searchByName(app, others); }};
}

QCoro::Task<QList<RelatedFile>> find(InstalledApp app, Searches searches)
{
    // A named task: g++ 12 destroys a capturing lambda twice when it dies inside the co_await expression.
    using Collected = std::pair<QHash<QString, QStringList>, QList<InstalledBundleMarks>>;
    QCoro::Task<Collected> collecting = platform::runOn(
        platform::userInitiatedPool(), [collect = searches.installedIdentifiers, bundles = searches.installedBundles] {
            return Collected {collect(), bundles ? bundles() : QList<InstalledBundleMarks>()};
        });
    // Has to finish before the searches start, since the identifiers, the neighbours and the
    // shared mark are all derived from it. The reference below stays valid across the later awaits
    // because collected lives in the coroutine's own frame.
    const Collected collected = co_await std::move(collecting);
    const QHash<QString, QStringList> &installedBundles = collected.first;
    const QSet<QString> installed(installedBundles.keyBegin(), installedBundles.keyEnd());
    const InstalledNeighbours neighbours = InstalledNeighbours::of(app, collected.second);
    const bool shared = isIdentifierShared(app, installedBundles);
    // All three are started before any is awaited, so they run side by side; each has its own copy
    // of the record and of the identifiers.
    QCoro::Task<QList<RelatedFile>> library
        = platform::runOn(platform::userInitiatedPool(), [search = searches.library, app, installed, neighbours] {
              return search(app, installed, neighbours);
          });
    QCoro::Task<QList<RelatedFile>> launchItems
        = platform::runOn(platform::userInitiatedPool(), [search = searches.launchItems, app, installed, neighbours] {
              return search(app, installed, neighbours);
          });
    QCoro::Task<QList<RelatedFile>> byName = platform::runOn(
        platform::utilityPool(), [search = searches.byName, app, neighbours] { return search(app, neighbours); });

    // Awaited in a fixed order, so the list comes out the same whichever search ends first.
    QList<RelatedFile> libraryItems = co_await std::move(library);
    QList<RelatedFile> launchItemList = co_await std::move(launchItems);
    QList<RelatedFile> nameMatches = co_await std::move(byName);
    QList<RelatedFile> result = joined(std::move(libraryItems), std::move(launchItemList), nameMatches);
    // Done after joining, so that it reaches the administrator items of all three searches,
    // reports under "/Library/Logs" among them.
    if (shared)
        holdBackSharedItems(result);
    co_return result;
}

QList<RelatedFile> joined(QList<RelatedFile> library, QList<RelatedFile> launchItems, const QList<RelatedFile> &byName)
{
    // Filled before the lists are moved from below. An item found by identifier and again by name
    // keeps the first record, with its firmer confidence and its tick. The set is not extended by
    // the name matches, so they are compared with the other two lists but not with each other.
    QSet<QString> found;
    for (const auto &item : std::as_const(library))
        found.insert(item.id());
    for (const auto &item : std::as_const(launchItems))
        found.insert(item.id());
    QList<RelatedFile> result = std::move(library);
    result.append(std::move(launchItems));
    for (const auto &item : byName) {
        if (!found.contains(item.id()))
            result.append(item);
    }
    return result;
}

bool isIdentifierShared(const InstalledApp &app, const QHash<QString, QStringList> &installedBundles)
{
    if (!app.bundleIdentifier || app.bundleIdentifier->isEmpty())
        return false;
    // The lookup is in lower case, so the keys of installedBundles have to be in lower case too.
    const auto found = installedBundles.constFind(app.bundleIdentifier->toLower());
    if (found == installedBundles.constEnd())
        return false;
    // Both sides are resolved, so a second path that leads to the same bundle through a link does
    // not count as another one. With /Applications/Editor.app as the application, a listed
    // /Applications/Old/Editor.app makes the identifier shared.
    const QString own = platform::resolvedPath(app.path);
    for (const QString &bundle : *found) {
        if (platform::resolvedPath(bundle) != own)
            return true;
    }
    return false;
}

void holdBackSharedItems(QList<RelatedFile> &items)
{
    for (RelatedFile &item : items) {
        // Items in the user's own Library keep their tick. The others stay in the list, unticked
        // and marked, so the user can still choose them.
        if (!item.requiresAdmin)
            continue;
        item.isSelected = false;
        item.isIdentifierShared = true;
    }
}

// Letters, digits, "-", "_" and ".", and short enough to name a file: what bundle identifiers are
// made of. Only such an identifier stands for a vendor whose other items may be offered.
bool isIdentifierText(const QString &lowered)
{
    // Counted in UTF-8 bytes, not in characters, because letters outside ASCII are allowed below:
    // 200 letters "é" are 400 bytes and too long.
    constexpr qsizetype longestFileName = 255;
    if (lowered.isEmpty() || lowered.toUtf8().size() > longestFileName)
        return false;
    return std::all_of(lowered.begin(), lowered.end(),
                       [](QChar c) { return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.'; });
}

QString familyPrefix(const QString &identifier, const QSet<QString> &installedIdentifiers,
                     const InstalledNeighbours &neighbours)
{
    const QString lowered = identifier.toLower();
    if (!LaunchAgentService::isSpecificIdentifier(lowered) || !isIdentifierText(lowered))
        return {};
    // Keeps the last dot: "com.example.editor" gives "com.example.", with two dots. "com.editor"
    // gives "com.", with one, and is refused below, since that prefix covers far more than one
    // vendor. Without any dot the result is empty and is refused as well.
    const QString family = lowered.left(lowered.lastIndexOf(u'.') + 1);
    if (family.count(u'.') < 2 || neighbours.claimsFamily(family, lowered, installedIdentifiers))
        return {};
    return family;
}

std::optional<QString> afterTeamPrefix(const QString &name)
{
    // "ABCDE12345.com.Example.Editor" has its dot at index 10 and gives "com.example.editor". The
    // size test asks for at least one character after that dot.
    constexpr qsizetype teamLength = 10;
    if (name.size() <= teamLength + 1 || name.at(teamLength) != u'.')
        return std::nullopt;
    for (qsizetype i = 0; i < teamLength; ++i) {
        const QChar c = name.at(i);
        // The ranges are spelled out so that capitals and digits of other scripts do not pass.
        // Lower-case letters fail too, so callers must hand in the name unchanged.
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return std::nullopt;
    }
    return name.mid(teamLength + 1).toLower();
}

QList<RelatedFile> searchLibrary(const InstalledApp &app, const QSet<QString> &installedIdentifiers,
                                 const InstalledNeighbours &neighbours)
{
    if (!app.bundleIdentifier || app.bundleIdentifier->isEmpty())
        return {};
    const QString &identifier = *app.bundleIdentifier;
    const QString library = platform::Locations::instance().userLibraryPath();
    const bool specific = LaunchAgentService::isSpecificIdentifier(identifier);
    const QString family = familyPrefix(identifier, installedIdentifiers, neighbours);

    QList<RelatedFile> result;
    // Shared by the user's and the system's folders, so that a path is recorded once over all the
    // calls of searchLocation.
    QSet<QString> seen;
    for (const auto &location : userLocations(library))
        searchLocation(result, seen, location, identifier, specific, false, installedIdentifiers, family);
    for (const auto &location : systemLocations())
        searchLocation(result, seen, location, identifier, specific, true, installedIdentifiers, family);
    result.append(byHostPreferenceItems(identifier, library, installedIdentifiers));
    result.append(groupContainerItems(identifier, library, installedIdentifiers, family));
    searchNestedPlaces(result, library, identifier, installedIdentifiers);
    // Filtering comes before measuring, so no time goes into the size of an item that is dropped.
    return withSizes(reachedAsNamed(std::move(result)));
}

QList<RelatedFile> searchLaunchItems(const InstalledApp &app, const QSet<QString> &installedIdentifiers,
                                     const InstalledNeighbours &neighbours)
{
    const auto &locations = platform::Locations::instance();
    // An application without an identifier is searched all the same, with an empty family, because
    // a plist can also be tied to it by its program.
    const QString family
        = app.bundleIdentifier ? familyPrefix(*app.bundleIdentifier, installedIdentifiers, neighbours) : QString();
    QList<RelatedFile> result;
    appendLaunchItems(result, app, locations.userLibraryPath() + u"/LaunchAgents"_s, Kind::launchAgent, false,
                      installedIdentifiers, family);
    appendLaunchItems(result, app, locations.systemPath(u"/Library/LaunchAgents"_s), Kind::launchAgent, true,
                      installedIdentifiers, family);
    appendLaunchItems(result, app, locations.systemPath(u"/Library/LaunchDaemons"_s), Kind::launchDaemon, true,
                      installedIdentifiers, family);
    return withSizes(reachedAsNamed(std::move(result)));
}

QList<RelatedFile> searchByName(const InstalledApp &app, const InstalledNeighbours &neighbours)
{
    const QString library = platform::Locations::instance().userLibraryPath();
    QList<RelatedFile> result;
    // Goes first because it has its own length test on the executable: an application whose name
    // is too short for the rules below still gets its crash reports.
    searchCrashReports(result, app, library, neighbours);
    const QString key = normalizedName(app.name);
    if (codePointCount(key) < minimumNameLength)
        return withSizes(reachedAsNamed(std::move(result)));
    const QStringList vendorNames = vendorNamesOf(app, neighbours);
    const bool takesVariants = codePointCount(key) >= minimumVariantLength;
    const struct
    {
        // Begins with a slash because it is appended to the library path as it stands.
        QString folder;
        Kind kind;
        // Where this is false, an entry that equals the name is not passed over: it goes on to the
        // variant rule, needs the longer minimum length there and is reported as nameVariant.
        bool takesEqualNames;
    } folders[] = {
        {u"/Application Support"_s, Kind::applicationSupport, true},
        {u"/Caches"_s, Kind::caches, true},
        {u"/Logs"_s, Kind::logs, true},
        {u"/Preferences"_s, Kind::preferences, false},
    };
    for (const auto &[name, kind, takesEqualNames] : folders) {
        const auto entries = platform::listDirectory(library + name);
        if (!entries)
            continue;
        for (const auto &entry : *entries) {
            // One extension is cut, so "Editor.log" is compared as "Editor", while
            // "com.example.editor" becomes "com.example" and still shows by its dot that it is an
            // identifier.
            const QString stem = PathNames::deletingPathExtension(entry.name);
            const QString normalized = normalizedName(stem);
            // An equal name is settled here either way. The continue keeps one refused for a
            // neighbour's sake from coming back as a variant, since it also starts with the key.
            if (takesEqualNames && normalized == key) {
                if (!neighbours.normalizedNames.contains(normalized) && !isSystemFolderName(stem))
                    result.append(readableItem(entry.path, kind, false, Confidence::fuzzy, false, FoundBy::name));
                continue;
            }
            // Names built from identifiers ("com.example.x") are left to the identifier rules.
            if (stem.contains(u'.') || isSystemFolderName(stem))
                continue;
            // With the key "editor" this takes "editorbackup". So loose a rule needs the longer
            // key, and the test below gives up any name that also fits a neighbour.
            const bool variant = takesVariants && normalized.startsWith(key);
            if ((variant || vendorNames.contains(normalized)) && !neighbours.fitsName(normalized))
                result.append(readableItem(entry.path, kind, false, Confidence::fuzzy, false, FoundBy::nameVariant));
        }
    }
    return withSizes(reachedAsNamed(std::move(result)));
}

// The suffix is what an entry carries after the identifier, so searchLocation looks for
// "Cookies/com.example.editor.binarycookies". Group containers, per-host preferences and launch
// plists are not listed here because they follow name rules of their own.
QList<CandidateLocation> userLocations(const QString &library)
{
    return {
        {childPath(library, u"Application Support"_s), Kind::applicationSupport, QString()},
        {childPath(library, u"Caches"_s), Kind::caches, QString()},
        {childPath(library, u"Preferences"_s), Kind::preferences, u".plist"_s},
        {childPath(library, u"Saved Application State"_s), Kind::savedApplicationState, u".savedState"_s},
        {childPath(library, u"Containers"_s), Kind::container, QString()},
        {childPath(library, u"WebKit"_s), Kind::webKit, QString()},
        {childPath(library, u"HTTPStorages"_s), Kind::httpStorages, QString()},
        {childPath(library, u"Logs"_s), Kind::logs, QString()},
        {childPath(library, u"Cookies"_s), Kind::cookies, u".binarycookies"_s},
        {childPath(library, u"Application Scripts"_s), Kind::applicationScripts, QString()},
    };
}

QList<CandidateLocation> systemLocations()
{
    const auto &locations = platform::Locations::instance();
    QList<CandidateLocation> result;
    for (const auto &location : macSystemLocations())
        result.append({locations.systemPath(location.macPath), location.kind, location.suffix});
    return result;
}

QList<RelatedFile> byHostPreferences(const QString &identifier, const QString &library,
                                     const QSet<QString> &installedIdentifiers)
{
    // Measures the items without reachedAsNamed; searchLibrary takes the unmeasured list and
    // applies that filter itself.
    return withSizes(byHostPreferenceItems(identifier, library, installedIdentifiers));
}

QList<RelatedFile> groupContainers(const QString &identifier, const QString &library)
{
    // With no installed identifiers and no family, a team-prefixed entry can match only through
    // the identifier or its "group." form, not through the vendor.
    return withSizes(groupContainerItems(identifier, library, {}, QString()));
}

namespace {

QList<RelatedFile> byHostPreferenceItems(const QString &identifier, const QString &library,
                                         const QSet<QString> &installedIdentifiers)
{
    const QString folder = childPath(library, u"Preferences/ByHost"_s);
    const auto entries = platform::listDirectory(folder);
    if (!entries)
        return {};
    // The closing dot keeps "com.example.app" from taking the files of "com.example.apple".
    const QString prefix = identifier.toLower() + u'.';
    QList<RelatedFile> result;
    for (const auto &entry : *entries) {
        const QString name = entry.name.toLower();
        if (PathNames::pathExtension(entry.name) != u"plist"_s || !name.startsWith(prefix))
            continue;
        // com.example.app.helper.<host>.plist is the preference of an installed helper, not ours.
        if (LaunchAgentService::belongsToMoreSpecificApp(name, identifier, installedIdentifiers))
            continue;
        // An entry whose status cannot be read is left out altogether, unlike in appendByAccess,
        // which records a refused one as restricted.
        if (!isDirectChild(entry.path, folder) || platform::statusError(entry.path, true) != 0)
            continue;
        result.append(readableItem(entry.path, Kind::preferences, true, Confidence::exact, false, FoundBy::perHost));
    }
    return result;
}

QList<RelatedFile> groupContainerItems(const QString &identifier, const QString &library,
                                       const QSet<QString> &installedIdentifiers, const QString &family)
{
    const QString folder = childPath(library, u"Group Containers"_s);
    const auto entries = platform::listDirectory(folder);
    if (!entries)
        return {};
    const QString lowered = identifier.toLower();
    const QString groupName = u"group."_s + lowered;
    const QString teamSuffix = u'.' + lowered;
    // Without a dot in the identifier the suffix test would be too wide: "editor" would take
    // "group.com.other.editor".
    const bool matchesTeamPrefix = lowered.contains(u'.');
    const bool specific = LaunchAgentService::isSpecificIdentifier(lowered);
    QList<RelatedFile> result;
    for (const auto &entry : *entries) {
        const QString name = entry.name.toLower();
        const bool matches = name == lowered || name == groupName || (matchesTeamPrefix && name.endsWith(teamSuffix));
        FoundBy foundBy = FoundBy::groupContainer;
        // Reached by names such as "ABCDE12345.com.example.editor.sync", which have more after the
        // identifier and so escape the suffix test, or by the vendor's own groups.
        if (!matches) {
            const std::optional<QString> rest = specific ? afterTeamPrefix(entry.name) : std::nullopt;
            if (!rest || !namesTeamItem(*rest, lowered, family, installedIdentifiers))
                continue;
            foundBy = FoundBy::teamPrefixed;
        }
        if (!isDirectChild(entry.path, folder))
            continue;
        // A group container can be shared by several applications, so even an exact name is fuzzy
        // and starts unticked.
        appendByAccess(result, entry.path, Kind::groupContainer, Confidence::fuzzy, false, false, foundBy);
    }
    return result;
}

} // namespace

AccessState accessState(const QString &path)
{
    // A C string ends at the first null character, so the system would be asked about a shorter
    // path than the one recorded.
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return AccessState::missing;
    const int error = platform::statusError(path, true);
    if (error == 0)
        return AccessState::accessible;
    // Only a refusal shows that something may be there. Any other error counts as missing, and the
    // item is not listed.
    return error == EPERM || error == EACCES ? AccessState::restricted : AccessState::missing;
}

QList<RelatedFile> reachedAsNamed(QList<RelatedFile> items)
{
    // Remembers the answer for each parent folder, so many items in one folder cost a single
    // check.
    QHash<QString, bool> folders;
    items.removeIf([&folders](const RelatedFile &item) {
        const qsizetype slash = item.path.lastIndexOf(u'/');
        // The folder is tested, not the item itself. An item directly under the root has its slash
        // at index 0 and gets "/" as its folder.
        const QString folder = slash <= 0 ? u"/"_s : item.path.left(slash);
        auto known = folders.constFind(folder);
        if (known == folders.constEnd())
            known = folders.insert(folder, platform::isReachedAsNamed(folder));
        return !known.value();
    });
    return items;
}

bool isDirectChild(const QString &item, const QString &folder)
{
    if (item.contains(QChar(u'\0')) || folder.contains(QChar(u'\0')))
        return false;
    // Has to come before cleanPath, which would turn "/a/b/../c" into "/a/c" by text alone,
    // although the real path differs when b is a link.
    if (item.split(u'/').contains(u".."_s))
        return false;
    const QString standardItem = QDir::cleanPath(item);
    const qsizetype slash = standardItem.lastIndexOf(u'/');
    if (slash < 0 || standardItem == u"/"_s)
        return false;
    // For the folder "/L/Caches", the item "/L/Caches//x/" is cleaned to "/L/Caches/x" and its
    // parent is equal. "/L/Caches/x/y" has the parent "/L/Caches/x" and is refused. The comparison
    // is by text, so the item need not exist.
    const QString parent = slash == 0 ? u"/"_s : standardItem.left(slash);
    return parent == QDir::cleanPath(folder);
}

} // namespace kestrune::RelatedFilesFinder
