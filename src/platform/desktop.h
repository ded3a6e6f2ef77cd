#pragma once

#include "platform/service.h"

#include <QString>
#include <QUrl>

namespace kestrune::platform {

// Opening links and showing items in the file manager.
class Desktop
{
    KESTRUNE_PLATFORM_SERVICE(Desktop)

public:
    // Hands the link to the system; false when nothing could open it.
    virtual bool openUrl(const QUrl &url) = 0;
    // Shows the file manager with the item itself selected; falls back to opening its folder.
    virtual bool revealItem(const QString &path) = 0;
};

} // namespace kestrune::platform
