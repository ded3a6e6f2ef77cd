#pragma once

#include <QString>

namespace kestrune::samplemac {

// The folders of a Mac where applications leave things behind, in the user's Library and in "/Library".
enum class Place {
    applicationSupport,
    caches,
    preferences,
    byHostPreferences,
    savedState,
    logs,
    launchAgents,
    containers,
    groupContainers,
    webKit,
    httpStorages,
    cookies,
    applicationScripts,
    systemApplicationSupport,
    systemCaches,
    systemPreferences,
    systemLogs,
    systemLaunchAgents,
    systemLaunchDaemons,
    privilegedHelperTools,
    recentDocuments,
    diagnosticReports,
    systemDiagnosticReports,
    crashReporter,
};

struct PlaceInfo
{
    // Relative to the sample Mac's folder: "home/Library/Caches", "root/Library/LaunchDaemons".
    QString folder;
    // The related-file kind Kestrune gives what it finds there, by its case name.
    QString kind;
    // What a folder named after a bundle identifier carries after the identifier.
    QString suffix;
    bool requiresAdmin = false;
};

PlaceInfo placeInfo(Place place);

} // namespace kestrune::samplemac
