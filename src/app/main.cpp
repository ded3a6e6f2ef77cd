/*
 * Sets the application's name, version and icon theme, then opens one main window and runs the
 * event loop.
 */
#include "app/kestruneapp.h"
#include "ui/symbols.h"

#include "base/apprelease.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(u"Kestrune"_s);
    QApplication::setApplicationVersion(kestrune::currentVersion());
    QApplication::setDesktopFileName(u"kestrune"_s);
    kestrune::initializeIconTheme();

    // Declared after the QApplication, so it is destroyed first, while widgets can still be
    // deleted.
    kestrune::KestruneApp app;
    app.openWindow(u"main"_s);
    return QApplication::exec();
}
