#pragma once

#include "platform/service.h"

#include <optional>

#include <QString>
#include <QStringList>

namespace kestrune::platform {

// Moves items the user may not move alone into the user's own Trash with administrator rights, in
// one authorisation for the whole batch.
class AuthorizedTrash
{
    KESTRUNE_PLATFORM_SERVICE(AuthorizedTrash)

public:
    // Blocks until the move has finished (including any password dialog); the first error message,
    // or nothing when every item moved. Each item is handed over once; which ones moved is told by
    // their absence afterwards. Call it off the UI thread.
    virtual std::optional<QString> move(const QStringList &paths) = 0;
};

// The program that moves items to the user's Trash with administrator rights, when it is installed:
// the one in the installed libexec folder (a build for tests may name its own at build time).
std::optional<QString> authorizationHelperPath();

} // namespace kestrune::platform
