#pragma once

#include "catalogue/installedapp.h"

#include <chrono>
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
    // Its program lies in the bundle (else it was matched by its name).
    bool byProgram = false;
    // Matched only because its name lies in the vendor's family (never confident).
    bool byFamily = false;
};

std::optional<LaunchPlist> readLaunchPlist(const QString &path);

// The plists of `folder` that belong to `app`, in listing order.
QList<Match> matches(const InstalledApp &app, const QString &folder, const QSet<QString> &installedIdentifiers);
// The same, and the plists whose lower-case name begins with `familyPrefix` ("com.example."), when
// it is not empty: the vendor's other agents, matched only loosely.
QList<Match> matches(const InstalledApp &app, const QString &folder, const QSet<QString> &installedIdentifiers,
                     const QString &familyPrefix);

// How long bootout() waits for the launch control tool before it stops it and reports failure. The
// system ends an agent that will not quit well within this, so only a broken tool reaches it.
constexpr std::chrono::milliseconds bootoutTimeLimit {std::chrono::seconds(60)};

// Unloads the agent from the user's GUI domain through the launch control tool; true on exit status 0.
// Blocks until the tool has exited. The tool's output goes to standard error, so that it never mixes
// with what kestrune-cli prints. An empty label, or one holding a NUL character, is refused unrun:
// neither names a single agent.
bool bootout(const QString &label);
bool bootout(const QString &label, std::chrono::milliseconds timeLimit);

// At least two dots and not in the com.apple. family.
bool isSpecificIdentifier(const QString &identifier);

// Whether `name` (lower case), which extends `identifier`, belongs rather to another installed
// application whose identifier itself extends `identifier`.
bool belongsToMoreSpecificApp(const QString &name, const QString &identifier,
                              const QSet<QString> &installedIdentifiers);

} // namespace LaunchAgentService

} // namespace kestrune
