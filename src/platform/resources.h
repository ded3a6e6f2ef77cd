#pragma once

#include "platform/service.h"

#include <optional>

#include <QString>

namespace kestrune::platform {

// The program's own resources: the language folders and the application icon.
class Resources
{
    KESTRUNE_PLATFORM_SERVICE(Resources)

public:
    // The folder that holds the resources; may not exist.
    virtual QString resourcesPath() const = 0;

    // "<resources>/<name>.<type>" when it exists ("de", "lproj" finds de.lproj).
    std::optional<QString> pathForResource(const QString &name, const QString &type) const;
};

class FixedResources final : public Resources
{
public:
    explicit FixedResources(QString path) : m_path(std::move(path)) { }
    QString resourcesPath() const override { return m_path; }

private:
    QString m_path;
};

} // namespace kestrune::platform
