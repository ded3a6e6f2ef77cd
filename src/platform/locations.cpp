/*
 * Derives the platform's folders from two base paths, root and home, which the concrete classes
 * normalise once in their constructors. The derived paths are joined as text from the virtual
 * rootPath() and homePath(); whether the folders exist is not checked.
 */
#include "platform/locations.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

namespace {

class EnvironmentLocations final : public Locations
{
public:
    // The environment is read only here, so later changes to it do not reach this object. An unset
    // KESTRUNE_ROOT reads as empty text, which becomes "/".
    EnvironmentLocations()
        : m_root(normalizedFolderPath(qEnvironmentVariable("KESTRUNE_ROOT")))
        , m_home(normalizedFolderPath(qEnvironmentVariable("HOME", QDir::homePath())))
    { }
    QString rootPath() const override { return m_root; }
    QString homePath() const override { return m_home; }

private:
    QString m_root;
    QString m_home;
};

} // namespace

KESTRUNE_PLATFORM_SERVICE_DEFAULT(Locations, EnvironmentLocations)

QString normalizedFolderPath(const QString &path)
{
    if (path.isEmpty())
        return u"/"_s;
    QString cleaned = QDir::cleanPath(path);
    return cleaned.isEmpty() ? u"/"_s : cleaned;
}

QString Locations::systemPath(const QString &macPath) const
{
    const QString root = rootPath();
    // Joining onto "/" would give "//Library". Any other root has no trailing slash, so `macPath`
    // must begin with one.
    if (root == u"/")
        return macPath;
    return root + macPath;
}

std::optional<QString> Locations::userApplicationsPath() const
{
    const QString home = homePath();
    if (home.isEmpty())
        return std::nullopt;
    return home + u"/Applications"_s;
}

QString Locations::userLibraryPath() const
{
    return homePath() + u"/Library"_s;
}

QStringList Locations::applicationFolders() const
{
    QStringList folders {systemPath(u"/Applications"_s)};
    if (const std::optional<QString> user = userApplicationsPath())
        folders.append(*user);
    return folders;
}

FixedLocations::FixedLocations(QString rootPath, QString homePath)
    : m_root(normalizedFolderPath(rootPath)), m_home(normalizedFolderPath(homePath))
{ }

} // namespace kestrune::platform
