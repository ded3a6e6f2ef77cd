/*
 * Chooses the wording and help for unreadable items by platform. readsWithFullDiskAccess() is
 * fixed at compile time, and the three text functions use it to pick their keys, so message and
 * button agree.
 */
#include "ui/fulldiskaccess.h"

#include "base/localization.h"
#include "platform/desktop.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace kestrune {

void openFullDiskAccessSettings()
{
    const QString link
        = u"x-apple.systempreferences"_s + u':' + u"com.apple.preference.security"_s + u'?' + u"Privacy_AllFiles"_s;
    // Strict parsing rejects a malformed link instead of correcting it, and then nothing is
    // opened.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return;
    platform::Desktop::instance().openUrl(url);
}

bool readsWithFullDiskAccess()
{
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

QString unreadableItemsText(int count)
{
    // The count goes to countedText(), which picks the form for it.
    return countedText(readsWithFullDiskAccess() ? u"fda.prompt"_s : u"access.unreadable"_s, count);
}

QString unreadableItemsButtonText()
{
    return localized(readsWithFullDiskAccess() ? u"fda.openSettings"_s : u"access.showFolder"_s);
}

QString revealInFileManagerText()
{
    return localized(readsWithFullDiskAccess() ? u"admin.required.revealInFinder"_s
                                               : u"admin.required.revealInFiles"_s);
}

} // namespace kestrune
