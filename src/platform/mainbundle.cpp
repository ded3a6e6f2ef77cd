/*
 * Finds the bundle around the running executable by going up its path as text, nearest folder
 * first.
 */
#include "platform/mainbundle.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

namespace {

class ExecutableMainBundle final : public MainBundle
{
public:
    std::optional<QString> bundlePath() const override
    {
        // applicationFilePath() needs an application object; before one exists, the kernel's link
        // to the running program is resolved instead.
        const QString executable = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                                : QFileInfo(u"/proc/self/exe"_s).canonicalFilePath();
        return enclosingBundle(executable);
    }
};

} // namespace

KESTRUNE_PLATFORM_SERVICE_DEFAULT(MainBundle, ExecutableMainBundle)

std::optional<QString> enclosingBundle(const QString &executablePath)
{
    QString folder = executablePath.section(u'/', 0, -2);
    while (!folder.isEmpty()) {
        // "/A.app/bin/x" tries "/A.app/bin", then "/A.app". A folder named just ".app" does not
        // count.
        if (folder.endsWith(u".app"_s) && folder.section(u'/', -1) != u".app"_s)
            return folder;
        folder = folder.section(u'/', 0, -2);
    }
    return std::nullopt;
}

} // namespace kestrune::platform
