#pragma once

#include "platform/service.h"

#include <optional>

#include <QString>
#include <QStringList>

namespace kestrune::platform {

// Where the Mac folders are: "/Applications", "/Library", "/System/" and "/bin/launchctl" live under
// the platform root, the user's folders under the home folder.
class Locations
{
    KESTRUNE_PLATFORM_SERVICE(Locations)

public:
    // The folder that stands for "/"; "/" itself unless KESTRUNE_ROOT says otherwise.
    virtual QString rootPath() const = 0;
    virtual QString homePath() const = 0;

    // A Mac path such as "/Library/Caches" under the platform root.
    QString systemPath(const QString &macPath) const;
    // The user's Applications folder, when the platform knows one.
    std::optional<QString> userApplicationsPath() const;
    QString userLibraryPath() const;
    // The folders that hold installed applications: "/Applications", then the user's own.
    QStringList applicationFolders() const;
};

// Fixed folders, for tests and for tools that point the program at a tree of their own.
class FixedLocations final : public Locations
{
public:
    FixedLocations(QString rootPath, QString homePath);
    QString rootPath() const override { return m_root; }
    QString homePath() const override { return m_home; }

private:
    QString m_root;
    QString m_home;
};

// "/" stays "/", anything else loses "." and ".." parts and its trailing slash.
QString normalizedFolderPath(const QString &path);

} // namespace kestrune::platform
