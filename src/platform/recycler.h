#pragma once

#include "platform/service.h"

#include <optional>

#include <QString>
#include <QStringList>

namespace kestrune::platform {

// The workspace's recycle request: a whole list of items to the Trash in one call.
class Recycler
{
    KESTRUNE_PLATFORM_SERVICE(Recycler)

public:
    // Blocks until every item has been handled; the description of what went wrong, or nothing when
    // every item was moved. Call it off the UI thread.
    virtual std::optional<QString> recycle(const QStringList &paths) = 0;
};

} // namespace kestrune::platform
