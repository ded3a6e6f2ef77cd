/*
 * Passes a language change in the settings on to the top-level widgets as a Qt event.
 */
#include "ui/textbindings.h"

#include "base/appsettings.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace kestrune {

void installLanguageChangeBroadcast()
{
    static bool installed = false;
    if (installed)
        return;
    // Repeated calls must not connect again, or each window would be sent the event several times.
    installed = true;
    QObject::connect(&AppSettings::shared(), &AppSettings::languageChanged, qApp, [] {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(window, &change);
        }
    });
}

} // namespace kestrune
