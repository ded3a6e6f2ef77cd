/*
 * Maps a place in the sample Mac to its folder, the kind reported for finds there, the suffix and
 * whether admin rights are needed. It is one lookup with no state, and the manifest takes its
 * kinds and admin flags from it. Places under "root/" need admin rights and those under "home/" do
 * not.
 */
#include "libraryplace.h"

using namespace Qt::StringLiterals;

namespace kestrune::samplemac {

// The switch has no default, so a compiler that checks enum switches can point out a place added
// without an entry here.
PlaceInfo placeInfo(Place place)
{
    switch (place) {
    case Place::applicationSupport:
        return {u"home/Library/Application Support"_s, u"applicationSupport"_s, {}, false};
    case Place::caches:
        return {u"home/Library/Caches"_s, u"caches"_s, {}, false};
    case Place::preferences:
        return {u"home/Library/Preferences"_s, u"preferences"_s, u".plist"_s, false};
    // Different folder, same kind as the ordinary preferences: the manifest tells the two apart by
    // path and rule, not by kind.
    case Place::byHostPreferences:
        return {u"home/Library/Preferences/ByHost"_s, u"preferences"_s, u".plist"_s, false};
    case Place::savedState:
        return {u"home/Library/Saved Application State"_s, u"savedApplicationState"_s, u".savedState"_s, false};
    case Place::logs:
        return {u"home/Library/Logs"_s, u"logs"_s, {}, false};
    case Place::launchAgents:
        return {u"home/Library/LaunchAgents"_s, u"launchAgent"_s, u".plist"_s, false};
    case Place::containers:
        return {u"home/Library/Containers"_s, u"container"_s, {}, false};
    case Place::groupContainers:
        return {u"home/Library/Group Containers"_s, u"groupContainer"_s, {}, false};
    case Place::webKit:
        return {u"home/Library/WebKit"_s, u"webKit"_s, {}, false};
    case Place::httpStorages:
        return {u"home/Library/HTTPStorages"_s, u"httpStorages"_s, {}, false};
    case Place::cookies:
        return {u"home/Library/Cookies"_s, u"cookies"_s, u".binarycookies"_s, false};
    case Place::applicationScripts:
        return {u"home/Library/Application Scripts"_s, u"applicationScripts"_s, {}, false};
    case Place::systemApplicationSupport:
        return {u"root/Library/Application Support"_s, u"applicationSupport"_s, {}, true};
    case Place::systemCaches:
        return {u"root/Library/Caches"_s, u"caches"_s, {}, true};
    case Place::systemPreferences:
        return {u"root/Library/Preferences"_s, u"preferences"_s, u".plist"_s, true};
    case Place::systemLogs:
        return {u"root/Library/Logs"_s, u"logs"_s, {}, true};
    case Place::systemLaunchAgents:
        return {u"root/Library/LaunchAgents"_s, u"launchAgent"_s, u".plist"_s, true};
    // Daemons have a kind of their own, and the manifest's isLaunchAgent leaves them out, so their
    // records carry neither a label nor a loaded state.
    case Place::systemLaunchDaemons:
        return {u"root/Library/LaunchDaemons"_s, u"launchDaemon"_s, u".plist"_s, true};
    case Place::privilegedHelperTools:
        return {u"root/Library/PrivilegedHelperTools"_s, u"privilegedHelper"_s, {}, true};
    // The two adjacent literals join into one path. The slash ending the first is the only
    // separator between the folders.
    case Place::recentDocuments:
        return {u"home/Library/Application Support/com.apple.sharedfilelist/"
                u"com.apple.LSSharedFileList.ApplicationRecentDocuments"_s,
                u"applicationSupport"_s, u".sfl2"_s, false};
    // The report folders lie inside the log folders and share their kind.
    case Place::diagnosticReports:
        return {u"home/Library/Logs/DiagnosticReports"_s, u"logs"_s, {}, false};
    case Place::systemDiagnosticReports:
        return {u"root/Library/Logs/DiagnosticReports"_s, u"logs"_s, {}, true};
    // Nested in Application Support, and so given that folder's kind.
    case Place::crashReporter:
        return {u"home/Library/Application Support/CrashReporter"_s, u"applicationSupport"_s, {}, false};
    }
    // Reached only by a value outside the enum, which gets empty strings and no admin rights.
    return {};
}

} // namespace kestrune::samplemac
