#pragma once

#include "catalogue/installedapp.h"

#include <functional>

#include <QWidget>

class QPushButton;

namespace kestrune {

// The screen of the main window's detail column for one selected application.
//
// The window builds one screen per selected path through a DetailScreenFactory and keeps it as
// long as that path stays selected; redraws and list refreshes that keep the path keep the screen.
// When the record changes in the catalogue without changing its path (its bundle size has been
// measured), the window hands the new record to the existing screen through updateApp() instead
// of building a new one. The screen emits uninstalled() once the application is gone; the window
// then drops the record and the selection, and deletes the screen later (never inside the signal).
class DetailScreen : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // The catalogue's current record for the screen's path. The default does nothing.
    virtual void updateApp(const InstalledApp &app);
    // The command that starts removing the application, which the window's menu and shortcuts
    // press; null when the screen has none. The default has none.
    virtual QPushButton *removeButton() const;

Q_SIGNALS:
    void uninstalled();
};

using DetailScreenFactory = std::function<DetailScreen *(const InstalledApp &app)>;

// The screen the program shows for a selected application.
DetailScreen *makeDetailScreen(const InstalledApp &app);

} // namespace kestrune
