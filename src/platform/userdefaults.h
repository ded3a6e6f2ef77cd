#pragma once

#include "platform/service.h"

#include <optional>

#include <QString>

namespace kestrune::platform {

// The user's persisted settings, keys spelled as the program spells them.
class UserDefaults
{
    KESTRUNE_PLATFORM_SERVICE(UserDefaults)

public:
    // Absent when the key is not stored (or not stored as text).
    virtual std::optional<QString> string(const QString &key) const = 0;
    // An absent key reads as false.
    virtual bool boolean(const QString &key) const = 0;
    // Writes reach the store at once.
    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void setBoolean(const QString &key, bool value) = 0;
};

} // namespace kestrune::platform
