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

// Its size is measured by withSizes, together with the other items of its search.
RelatedFile readableItem(const QString &path, Kind kind, bool isSelected, Confidence confidence, bool requiresAdmin,
                         std::optional<QString> label = std::nullopt)
{
    return RelatedFile {path, kind, std::nullopt, isSelected, confidence, false, std::move(label), requiresAdmin};
}

// Measures every readable item side by side, so that one large folder does not hold up the others.
QList<RelatedFile> withSizes(QList<RelatedFile> items)
{
    QStringList paths;
    for (const RelatedFile &item : std::as_const(items)) {
        if (!item.isAccessRestricted)
            paths.append(item.path);
    }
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
QList<RelatedFile> groupContainerItems(const QString &identifier, const QString &library);

RelatedFile restrictedItem(const QString &path, Kind kind, Confidence confidence, bool requiresAdmin)
{
    return RelatedFile {path, kind, std::nullopt, false, confidence, true, std::nullopt, requiresAdmin};
}

// One record for the item in the state its status call gave; nothing when it is missing.
void appendByAccess(QList<RelatedFile> &result, const QString &path, Kind kind, Confidence confidence,
                    bool isSelectedWhenReadable, bool requiresAdmin)
{
    switch (accessState(path)) {
    case AccessState::accessible:
        result.append(readableItem(path, kind, isSelectedWhenReadable, confidence, requiresAdmin));
        break;
    case AccessState::restricted:
        result.append(restrictedItem(path, kind, confidence, requiresAdmin));
        break;
    case AccessState::missing:
        break;
    }
}

QString childPath(const QString &folder, const QString &name)
{
    return folder + u'/' + name;
}

// The exact candidate, then (for a specific identifier) every entry whose name extends the identifier.
void searchLocation(QList<RelatedFile> &result, QSet<QString> &seen, const CandidateLocation &location,
                    const QString &identifier, bool specific, bool requiresAdmin,
                    const QSet<QString> &installedIdentifiers)
{
    const QString candidate = childPath(location.base, identifier + location.suffix);
    if (isDirectChild(candidate, location.base) && !seen.contains(candidate)) {
        seen.insert(candidate);
        appendByAccess(result, candidate, location.kind, Confidence::exact, true, requiresAdmin);
    }
    if (!specific)
        return;
    const auto entries = platform::listDirectory(location.base);
    if (!entries)
        return;
    const QString prefix = identifier.toLower() + u'.';
    for (const auto &entry : *entries) {
        const QString name = entry.name.toLower();
        if (!name.startsWith(prefix) || !isDirectChild(entry.path, location.base))
            continue;
        if (LaunchAgentService::belongsToMoreSpecificApp(name, identifier, installedIdentifiers))
            continue;
        if (seen.contains(entry.path))
            continue;
        seen.insert(entry.path);
        appendByAccess(result, entry.path, location.kind, Confidence::exact, true, requiresAdmin);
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
                       bool requiresAdmin, const QSet<QString> &installedIdentifiers)
{
    const bool keepsLabel = kind == Kind::launchAgent;
    for (const auto &match : LaunchAgentService::matches(app, folder, installedIdentifiers)) {
        const Confidence confidence = match.isConfident ? Confidence::exact : Confidence::fuzzy;
        result.append(readableItem(match.path, kind, match.isConfident, confidence, requiresAdmin,
                                   keepsLabel ? match.label : std::nullopt));
    }
}

// Characters as the user reads them: a letter outside the Basic Multilingual Plane counts once.
qsizetype codePointCount(const QString &text)
{
    return text.toUcs4().size();
}

} // namespace

QCoro::Task<QList<RelatedFile>> find(InstalledApp app)
{
    QList<RelatedFile> result = co_await find(std::move(app), Searches::standard());
    co_return result;
}

Searches Searches::standard()
{
    return Searches {&CatalogScan::installedBundlesByIdentifier, &searchLibrary, &searchLaunchItems,
                     &searchByName};
}

QCoro::Task<QList<RelatedFile>> find(InstalledApp app, Searches searches)
{
    // A named task: g++ 12 destroys a capturing lambda twice when it dies inside the co_await expression.
    QCoro::Task<QHash<QString, QStringList>> collecting = platform::runOn(
        platform::userInitiatedPool(), [collect = searches.installedIdentifiers] { return collect(); });
    const QHash<QString, QStringList> installedBundles = co_await std::move(collecting);
    const QSet<QString> installed(installedBundles.keyBegin(), installedBundles.keyEnd());
    const bool shared = isIdentifierShared(app, installedBundles);
    // All three are started before any is awaited, so they run side by side; each has its own copy
    // of the record and of the identifiers.
    QCoro::Task<QList<RelatedFile>> library = platform::runOn(
        platform::userInitiatedPool(), [search = searches.library, app, installed] { return search(app, installed); });
    QCoro::Task<QList<RelatedFile>> launchItems = platform::runOn(
        platform::userInitiatedPool(), [search = searches.launchItems, app, installed] { return search(app, installed); });
    QCoro::Task<QList<RelatedFile>> byName
        = platform::runOn(platform::utilityPool(), [search = searches.byName, app] { return search(app); });

    QList<RelatedFile> libraryItems = co_await std::move(library);
    QList<RelatedFile> launchItemList = co_await std::move(launchItems);
    QList<RelatedFile> nameMatches = co_await std::move(byName);
    QList<RelatedFile> result = joined(std::move(libraryItems), std::move(launchItemList), nameMatches);
    if (shared)
        holdBackSharedItems(result);
    co_return result;
}

QList<RelatedFile> joined(QList<RelatedFile> library, QList<RelatedFile> launchItems, const QList<RelatedFile> &byName)
{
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
    const auto found = installedBundles.constFind(app.bundleIdentifier->toLower());
    if (found == installedBundles.constEnd())
        return false;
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
        if (!item.requiresAdmin)
            continue;
        item.isSelected = false;
        item.isIdentifierShared = true;
    }
}

QList<RelatedFile> searchLibrary(const InstalledApp &app, const QSet<QString> &installedIdentifiers)
{
    if (!app.bundleIdentifier || app.bundleIdentifier->isEmpty())
        return {};
    const QString &identifier = *app.bundleIdentifier;
    const QString library = platform::Locations::instance().userLibraryPath();
    const bool specific = LaunchAgentService::isSpecificIdentifier(identifier);

    QList<RelatedFile> result;
    QSet<QString> seen;
    for (const auto &location : userLocations(library))
        searchLocation(result, seen, location, identifier, specific, false, installedIdentifiers);
    for (const auto &location : systemLocations())
        searchLocation(result, seen, location, identifier, specific, true, installedIdentifiers);
    result.append(byHostPreferenceItems(identifier, library, installedIdentifiers));
    result.append(groupContainerItems(identifier, library));
    return withSizes(reachedAsNamed(std::move(result)));
}

QList<RelatedFile> searchLaunchItems(const InstalledApp &app, const QSet<QString> &installedIdentifiers)
{
    const auto &locations = platform::Locations::instance();
    QList<RelatedFile> result;
    appendLaunchItems(result, app, locations.userLibraryPath() + u"/LaunchAgents"_s, Kind::launchAgent, false,
                      installedIdentifiers);
    appendLaunchItems(result, app, locations.systemPath(u"/Library/LaunchAgents"_s), Kind::launchAgent, true,
                      installedIdentifiers);
    appendLaunchItems(result, app, locations.systemPath(u"/Library/LaunchDaemons"_s), Kind::launchDaemon, true,
                      installedIdentifiers);
    return withSizes(reachedAsNamed(std::move(result)));
}

QList<RelatedFile> searchByName(const InstalledApp &app)
{
    const QString key = normalizedName(app.name);
    if (codePointCount(key) < minimumNameLength)
        return {};
    const QString library = platform::Locations::instance().userLibraryPath();
    const std::pair<QString, Kind> folders[] = {
        {u"/Application Support"_s, Kind::applicationSupport},
        {u"/Caches"_s, Kind::caches},
        {u"/Logs"_s, Kind::logs},
    };
    QList<RelatedFile> result;
    for (const auto &[name, kind] : folders) {
        const auto entries = platform::listDirectory(library + name);
        if (!entries)
            continue;
        for (const auto &entry : *entries) {
            if (normalizedName(PathNames::deletingPathExtension(entry.name)) == key)
                result.append(readableItem(entry.path, kind, false, Confidence::fuzzy, false));
        }
    }
    return withSizes(reachedAsNamed(std::move(result)));
}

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
    return withSizes(byHostPreferenceItems(identifier, library, installedIdentifiers));
}

QList<RelatedFile> groupContainers(const QString &identifier, const QString &library)
{
    return withSizes(groupContainerItems(identifier, library));
}

namespace {

QList<RelatedFile> byHostPreferenceItems(const QString &identifier, const QString &library,
                                         const QSet<QString> &installedIdentifiers)
{
    const QString folder = childPath(library, u"Preferences/ByHost"_s);
    const auto entries = platform::listDirectory(folder);
    if (!entries)
        return {};
    const QString prefix = identifier.toLower() + u'.';
    QList<RelatedFile> result;
    for (const auto &entry : *entries) {
        const QString name = entry.name.toLower();
        if (PathNames::pathExtension(entry.name) != u"plist"_s || !name.startsWith(prefix))
            continue;
        // com.example.app.helper.<host>.plist is the preference of an installed helper, not ours.
        if (LaunchAgentService::belongsToMoreSpecificApp(name, identifier, installedIdentifiers))
            continue;
        if (!isDirectChild(entry.path, folder) || platform::statusError(entry.path, true) != 0)
            continue;
        result.append(readableItem(entry.path, Kind::preferences, true, Confidence::exact, false));
    }
    return result;
}

QList<RelatedFile> groupContainerItems(const QString &identifier, const QString &library)
{
    const QString folder = childPath(library, u"Group Containers"_s);
    const auto entries = platform::listDirectory(folder);
    if (!entries)
        return {};
    const QString lowered = identifier.toLower();
    const QString groupName = u"group."_s + lowered;
    const QString teamSuffix = u'.' + lowered;
    const bool matchesTeamPrefix = lowered.contains(u'.');
    QList<RelatedFile> result;
    for (const auto &entry : *entries) {
        const QString name = entry.name.toLower();
        const bool matches = name == lowered || name == groupName || (matchesTeamPrefix && name.endsWith(teamSuffix));
        if (!matches || !isDirectChild(entry.path, folder))
            continue;
        appendByAccess(result, entry.path, Kind::groupContainer, Confidence::fuzzy, false, false);
    }
    return result;
}

} // namespace

AccessState accessState(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return AccessState::missing;
    const int error = platform::statusError(path, true);
    if (error == 0)
        return AccessState::accessible;
    return error == EPERM || error == EACCES ? AccessState::restricted : AccessState::missing;
}

QList<RelatedFile> reachedAsNamed(QList<RelatedFile> items)
{
    QHash<QString, bool> folders;
    items.removeIf([&folders](const RelatedFile &item) {
        const qsizetype slash = item.path.lastIndexOf(u'/');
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
    if (item.split(u'/').contains(u".."_s))
        return false;
    const QString standardItem = QDir::cleanPath(item);
    const qsizetype slash = standardItem.lastIndexOf(u'/');
    if (slash < 0 || standardItem == u"/"_s)
        return false;
    const QString parent = slash == 0 ? u"/"_s : standardItem.left(slash);
    return parent == QDir::cleanPath(folder);
}

} // namespace kestrune::RelatedFilesFinder
