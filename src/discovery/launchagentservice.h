#pragma once

#include "catalogue/installedapp.h"

#include <optional>

#include <QList>
#include <QSet>
#include <QString>

namespace kestrune {

// The values read from one launch plist.
struct LaunchPlist
{
    std::optional<QString> label;
    std::optional<QString> program;
    std::optional<QString> firstArgument; // the first element of "ProgramArguments" when all are texts
};

// Reads launch plists, matches them to an application, and unloads launch agents.
namespace LaunchAgentService {

struct Match
{
    QString path; // the plist file as listed from its folder
    std::optional<QString> label;
    bool isConfident; // its program lies in the bundle, or its name extends the bundle identifier
};

std::optional<LaunchPlist> readLaunchPlist(const QString &path);

// The plists of `folder` that belong to `app`, in listing order.
QList<Match> matches(const InstalledApp &app, const QString &folder, const QSet<QString> &installedIdentifiers);

// Unloads the agent from the user's GUI domain through the launch control tool; true on exit status 0.
// Blocks until the tool has exited.
bool bootout(const QString &label);

// At least two dots and not in the com.apple. family.
bool isSpecificIdentifier(const QString &identifier);

// Whether `name` (lower case), which extends `identifier`, belongs rather to another installed
// application whose identifier itself extends `identifier`.
bool belongsToMoreSpecificApp(const QString &name, const QString &identifier, const QSet<QString> &installedIdentifiers);

} // namespace LaunchAgentService

} // namespace kestrune
