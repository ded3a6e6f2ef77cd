/*
 * Loads the SVG application icon on the first call and returns that same icon afterwards.
 */
#include "ui/appicon.h"

#include "platform/resources.h"
#include "ui/symbols.h"

using namespace Qt::StringLiterals;

namespace kestrune {

QIcon applicationIcon()
{
    static const QIcon icon = [] {
        if (const auto path = platform::Resources::instance().pathForResource(u"kestrune"_s, u"svg"_s)) {
            QIcon fromFile(*path);
            // A null pixmap means the file gave no picture, so the fallback follows.
            if (!fromFile.pixmap(64).isNull())
                return fromFile;
        }
        return QIcon::fromTheme(u"application-x-executable"_s, symbolIcon(u"app.dashed"_s));
    }();
    return icon;
}

} // namespace kestrune
