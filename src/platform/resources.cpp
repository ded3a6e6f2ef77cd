/*
 * Locates the program's resource folder and single entries inside it. The folder is worked out
 * from the executable's place on each call, with the install path fixed at build time as the last
 * resort. pathForResource() builds on the virtual resourcesPath(), so it works the same for a
 * replacement service.
 */
#include "platform/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

namespace {

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Works without an application object: the link leads to the program file, and
    // "/usr/bin/kestrune" is cut to "/usr/bin".
    return QFileInfo(u"/proc/self/exe"_s).canonicalFilePath().section(u'/', 0, -2);
}

// Beside the executable in the build tree; under <prefix>/share/kestrune once installed.
class InstalledResources final : public Resources
{
public:
    QString resourcesPath() const override
    {
        const QString folder = executableFolder();
        for (const QString &candidate : {folder + u"/resources"_s, folder + u"/../share/kestrune/resources"_s}) {
            if (QFileInfo(candidate).isDir())
                return QDir::cleanPath(candidate);
        }
        return QStringLiteral(KESTRUNE_INSTALL_DATADIR "/kestrune/resources");
    }
};

} // namespace

KESTRUNE_PLATFORM_SERVICE_DEFAULT(Resources, InstalledResources)

std::optional<QString> Resources::pathForResource(const QString &name, const QString &type) const
{
    // A slash in the name could lead out of the resource folder.
    if (name.isEmpty() || name.contains(u'/'))
        return std::nullopt;
    const QString path = resourcesPath() + u'/' + name + u'.' + type;
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

} // namespace kestrune::platform
