/*
 * Builds the windows and menus around the settings and the updater. openWindow() takes a scene id:
 * main windows are created anew on each request, while the About window is created once, held in
 * m_about and shown again later. Every main window gets a menu bar of its own from installMenus(),
 * but all of them use the one updater held here. Menu texts are set by a relabelling step that
 * runs once at creation and again whenever AppSettings reports a language change.
 */
#include "app/kestruneapp.h"

#include "base/appsettings.h"
#include "base/localization.h"
#include "ui/aboutview.h"
#include "ui/appicon.h"
#include "ui/applistview.h"
#include "ui/contentview.h"
#include "ui/mainwindow.h"
#include "ui/textbindings.h"
#include "ui/textstyles.h"
#include "ui/updatedialog.h"

#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace kestrune {

QString languageMenuFlag(AppLanguage language)
{
    const QString flag = language.flag();
    // Without a colour-emoji font the flag's letters would show as empty boxes.
    if (rendersWithGlyphs(flag, QApplication::font("QMenu")))
        return flag;
    return u'[' + language.rawValue() + u']';
}

QString languageMenuTitle(AppLanguage language)
{
    // The current language is read at each call, so a title made earlier keeps a stale check mark
    // until it is built again.
    QString title = languageMenuFlag(language) + u' ' + language.nativeName();
    if (language == AppSettings::shared().language())
        title += u" \u2713"_s;
    return title;
}

KestruneApp::KestruneApp() : m_updaterController(true)
{
    installLanguageChangeBroadcast();
    // The About window outlives a language change, so its title has to be renewed here; before its
    // first opening there is nothing to update.
    connect(&AppSettings::shared(), &AppSettings::languageChanged, this, [this] {
        if (m_about)
            m_about->setWindowTitle(localized(u"about.window.title"_s));
    });
}

KestruneApp::~KestruneApp()
{
    // The About window has no parent to delete it. The QPointer is null if it was never opened or
    // is already gone, and deleting null does nothing.
    delete m_about;
}

void KestruneApp::openWindow(const QString &sceneId)
{
    if (sceneId == u"main"_s) {
        openMainWindow();
        return;
    }
    // Unknown ids are ignored.
    if (sceneId != u"about"_s)
        return;
    if (!m_about) {
        m_about = new AboutView;
        m_about->setObjectName(u"about"_s);
        m_about->setWindowIcon(applicationIcon());
        m_about->setWindowTitle(localized(u"about.window.title"_s));
    }
    // Only a hidden window is sized, so one already on screen keeps the size the user gave it. Qt
    // counts a minimised window as visible, so that one keeps its size too. The active window's
    // screen is preferred over the About window's own.
    if (!m_about->isVisible()) {
        QScreen *screen = m_about->screen();
        if (QWidget *active = QApplication::activeWindow())
            screen = active->screen();
        m_about->resize(m_about->defaultSize(screen));
    }
    // A minimised window is only raised once it is restored.
    if (m_about->isMinimized())
        m_about->showNormal();
    else
        m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

MainWindow *KestruneApp::openMainWindow()
{
    // No pointer is kept here: mainWindows() finds the open windows again through Qt's list of
    // top-level widgets.
    auto *window = new MainWindow;
    window->setObjectName(u"main"_s);
    installMenus(window);
    window->show();
    return window;
}

QList<MainWindow *> KestruneApp::mainWindows() const
{
    QList<MainWindow *> windows;
    const auto topLevels = QApplication::topLevelWidgets();
    for (QWidget *widget : topLevels) {
        if (auto *window = qobject_cast<MainWindow *>(widget))
            windows.append(window);
    }
    return windows;
}

void KestruneApp::installMenus(MainWindow *window)
{
    QMenuBar *bar = window->menuBar();

    // The application menu: About and the update check first, as on the Mac.
    QMenu *appMenu = bar->addMenu(u"Kestrune"_s);
    appMenu->setObjectName(u"applicationMenu"_s);
    // Actions and menus without a text here get it from relabel() below.
    QAction *about = appMenu->addAction(QString());
    about->setObjectName(u"about"_s);
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, [this] { openWindow(u"about"_s); });
    auto *checkForUpdates = new CheckForUpdatesView(m_updaterController.updater(), appMenu);
    checkForUpdates->setObjectName(u"checkForUpdates"_s);
    appMenu->addAction(checkForUpdates);
    appMenu->addSeparator();
    QAction *newWindow = appMenu->addAction(QString());
    newWindow->setObjectName(u"newWindow"_s);
    newWindow->setShortcut(QKeySequence::New);
    connect(newWindow, &QAction::triggered, this, [this] { openWindow(u"main"_s); });
    appMenu->addSeparator();
    QAction *quit = appMenu->addAction(QString());
    quit->setObjectName(u"quit"_s);
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    // closeAllWindows() sends close events, so a window can still refuse; exec() returns once the
    // last window has closed, which is Qt's default.
    connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows);

    // The commands of the window's own content, with their shortcuts.
    ContentView *content = window->contentView();
    QMenu *appsMenu = bar->addMenu(QString());
    appsMenu->setObjectName(u"appsMenu"_s);
    // These are the content's own action objects, not copies, so their enabled state and shortcuts
    // are the same in the menu and in the window. relabel() leaves their texts alone.
    appsMenu->addAction(content->sidebar()->refreshAction());
    appsMenu->addAction(content->sidebar()->orphansAction());
    appsMenu->addAction(content->historyAction());
    appsMenu->addSeparator();
    appsMenu->addAction(content->moveToTrashAction());

    QMenu *languageMenu = bar->addMenu(QString());
    languageMenu->setObjectName(u"languageMenu"_s);
    QList<QAction *> languageItems;
    for (AppLanguage language : AppLanguage::allCases()) {
        QAction *item = languageMenu->addAction(QString());
        item->setObjectName(u"language-"_s + language.rawValue());
        connect(item, &QAction::triggered, this, [language] { AppSettings::shared().setLanguage(language); });
        languageItems.append(item);
    }

    // The captures are copies of the pointers and of the list, because the lambda runs long after
    // this function has returned.
    auto relabel = [=] {
        about->setText(localized(u"about.menuItem"_s));
        checkForUpdates->retranslate();
        newWindow->setText(localized(u"menu.newWindow"_s));
        quit->setText(localized(u"menu.quit"_s));
        appsMenu->setTitle(localized(u"menu.apps"_s));
        languageMenu->setTitle(localized(u"settings.language"_s));
        // The items were appended in allCases() order, so index i names the same language in both
        // lists: item 0 is Italian.
        for (qsizetype i = 0; i < languageItems.size(); ++i)
            languageItems.at(i)->setText(languageMenuTitle(AppLanguage::allCases().at(size_t(i))));
    };
    relabel();
    // With the window as context, the connection ends when the window is destroyed, so relabel()
    // never reaches its deleted menus.
    connect(&AppSettings::shared(), &AppSettings::languageChanged, window, relabel);
}

} // namespace kestrune
