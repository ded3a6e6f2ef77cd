#include "ui/fulldiskaccess.h"

#include "platform/desktop.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace kestrune {

void openFullDiskAccessSettings()
{
    const QString link
        = u"x-apple.systempreferences"_s + u':' + u"com.apple.preference.security"_s + u'?' + u"Privacy_AllFiles"_s;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return;
    platform::Desktop::instance().openUrl(url);
}

} // namespace kestrune
