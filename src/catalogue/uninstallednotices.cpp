/*
 * Records an uninstalled bundle's path before signalling it, so a slot that asks wasUninstalled
 * already gets true.
 */
#include "catalogue/uninstallednotices.h"

namespace kestrune {

UninstalledNotices &UninstalledNotices::instance()
{
    static UninstalledNotices notices;
    return notices;
}

void UninstalledNotices::tell(const QString &bundlePath)
{
    m_paths.insert(bundlePath);
    Q_EMIT uninstalled(bundlePath);
}

} // namespace kestrune
