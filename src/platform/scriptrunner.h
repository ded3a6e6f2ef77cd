#pragma once

#include "platform/service.h"

#include <optional>

#include <QString>
#include <QStringList>

namespace kestrune::platform {

// Runs the script that has the Finder move protected items to the Trash.
class ScriptRunner
{
    KESTRUNE_PLATFORM_SERVICE(ScriptRunner)

public:
    // Blocks until the script has finished (including any password dialog); its error message, or
    // nothing when it succeeded.
    virtual std::optional<QString> run(const QString &script) = 0;
};

// The items of `tell application "Finder" to delete {POSIX file "…", POSIX file "…"}` (one or more,
// separated by ", ", each with its \\ and \" escapes undone); nothing, with `error` set, for any
// other text.
std::optional<QStringList> parseFinderDeleteScript(const QString &script, QString *error = nullptr);

} // namespace kestrune::platform
