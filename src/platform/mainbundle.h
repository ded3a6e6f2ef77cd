#pragma once

#include "platform/service.h"

#include <optional>

#include <QString>

namespace kestrune::platform {

// The running program's own application bundle: the ".app" folder that holds its executable.
class MainBundle
{
    KESTRUNE_PLATFORM_SERVICE(MainBundle)

public:
    // Absent when the executable does not live inside a bundle (the usual case on Linux).
    virtual std::optional<QString> bundlePath() const = 0;
};

class FixedMainBundle final : public MainBundle
{
public:
    explicit FixedMainBundle(std::optional<QString> path) : m_path(std::move(path)) { }
    std::optional<QString> bundlePath() const override { return m_path; }

private:
    std::optional<QString> m_path;
};

// The nearest folder around `executablePath` whose name ends in ".app".
std::optional<QString> enclosingBundle(const QString &executablePath);

} // namespace kestrune::platform
