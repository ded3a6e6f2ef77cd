#pragma once

#include "base/applanguage.h"
#include "base/updater.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include "ui/aboutview.h"

class QMenuBar;

namespace kestrune {

class AboutView;
class MainWindow;

// The flag of a language item, or its code in brackets ("[de]") where no installed font draws the
// flag.
QString languageMenuFlag(AppLanguage language);
// The label of one language item: flag, space, native name, and " ✓" on the current language.
QString languageMenuTitle(AppLanguage language);

// The program at the top level: the main windows ("main", as many as the user opens), the single
// About window ("about"), and the menus with About, check for updates and the languages.
class KestruneApp final : public QObject
{
    Q_OBJECT

public:
    KestruneApp();
    ~KestruneApp() override;

    // "main" opens a new main window; "about" opens the About window or brings it forward.
    void openWindow(const QString &sceneId);
    MainWindow *openMainWindow();

    QList<MainWindow *> mainWindows() const;
    AboutView *aboutWindow() const { return m_about; }
    UpdaterController &updaterController() { return m_updaterController; }

private:
    void installMenus(MainWindow *window);

    UpdaterController m_updaterController;
    QPointer<AboutView> m_about;
};

} // namespace kestrune
