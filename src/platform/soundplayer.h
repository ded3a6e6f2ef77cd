#pragma once

#include "platform/service.h"

#include <QString>

namespace kestrune::platform {

// Event sounds of the desktop's sound theme.
class SoundPlayer
{
    KESTRUNE_PLATFORM_SERVICE(SoundPlayer)

public:
    // The event that stands for the Mac's "Glass": something has been completed.
    static inline const QString completeEvent = QStringLiteral("complete");

    // Starts playing the theme's sound for a freedesktop event id and returns at once. Fire and
    // forget: a missing sound device, theme or event plays nothing and reports nothing. UI thread.
    virtual void play(const QString &eventId) = 0;
};

} // namespace kestrune::platform
