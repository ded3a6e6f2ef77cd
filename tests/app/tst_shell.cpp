/*
 * Tests the parts around the application's lists: menus and languages, the about window, the
 * update dialog, the release table and window sizes. initTestCase() puts an empty temporary tree
 * in place of the real locations and sets English before any window opens. The language is state
 * shared by all tests, so cleanup() sets it back after each one. Windows are opened through a
 * KestruneApp or built directly, and their widgets are mostly found by object name, which makes
 * those names part of what the tests rely on.
 */
#include "app/kestruneapp.h"
#include "base/apprelease.h"
#include "base/appsettings.h"
#include "base/localization.h"
#include "platform/locations.h"
#include "support/testenvironment.h"
#include "support/widgettestmain.h"
#include "ui/aboutview.h"
#include "ui/disclosuregroup.h"
#include "ui/mainwindow.h"
#include "ui/sheetdialog.h"
#include "ui/textstyles.h"
#include "ui/updatedialog.h"

#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

QMenu *menuNamed(MainWindow *window, const QString &objectName)
{
    // Gives null when the menu bar holds no menu of that name.
    return window->menuBar()->findChild<QMenu *>(objectName);
}

QStringList languageLabels(MainWindow *window)
{
    QStringList labels;
    // Labels come in the order of the menu, which the tests use to address a language by its
    // position.
    const auto actions = menuNamed(window, u"languageMenu"_s)->actions();
    for (QAction *action : actions)
        labels.append(action->text());
    return labels;
}

QStringList texts(QWidget *root, const QString &objectName)
{
    QStringList result;
    // Searches the whole tree and finds hidden labels too, so the texts of folded groups are
    // included.
    const auto labels = root->findChildren<QLabel *>(objectName);
    for (QLabel *label : labels)
        result.append(label->text());
    return result;
}

void saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = test::TestEnvironment::binaryDir() + u"/screenshots"_s;
    QDir().mkpath(folder);
    // Handling one event can post another, such as a repaint after a layout; a few rounds let the
    // widget settle before it is drawn.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // The pictures are for people to look at: nothing compares them, and one that cannot be saved
    // fails no test.
    widget->grab().save(folder + u'/' + name + u".png"_s);
}

} // namespace

class ShellTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tree;
    // Declared after the directory and so destroyed before it: the override ends while its folders
    // still exist.
    std::unique_ptr<platform::ServiceOverride<platform::Locations>> m_locations;

private Q_SLOTS:
    void initTestCase()
    {
        // An empty Mac: the windows have nothing to scan.
        QDir().mkpath(m_tree.filePath(u"root/Applications"_s));
        QDir().mkpath(m_tree.filePath(u"home"_s));
        // Must be in place before the first window opens, since windows look up the locations
        // through this service.
        m_locations = std::make_unique<platform::ServiceOverride<platform::Locations>>(
            std::make_unique<platform::FixedLocations>(m_tree.filePath(u"root"_s), m_tree.filePath(u"home"_s)));
        AppSettings::shared().setHasCompletedOnboarding(true);
        AppSettings::shared().setLanguage(AppLanguage::english);
    }

    // Runs after every test function and every data row, even a failed one, so a test may leave
    // the language changed.
    void cleanup() { AppSettings::shared().setLanguage(AppLanguage::english); }

    void languageMenuListsFiveLanguagesWithOneCheckMark_data()
    {
        QTest::addColumn<int>("current");
        // The language travels as the integer of its enum value and is rebuilt from it in the
        // test.
        for (AppLanguage language : AppLanguage::allCases())
            QTest::newRow(qPrintable(language.rawValue())) << int(language.value());
    }
    void languageMenuListsFiveLanguagesWithOneCheckMark()
    {
        QFETCH(int, current);
        KestruneApp app;
        MainWindow *window = app.openMainWindow();
        // Set after the window has opened, so this also covers a menu that must update itself
        // while in use.
        AppSettings::shared().setLanguage(AppLanguage(AppLanguage::Case(current)));
        const QStringList labels = languageLabels(window);
        QCOMPARE(labels.size(), 5);
        // Each language is named in itself, whatever the current one. The order is that of
        // allCases(), by which the loop pairs names with flags.
        const QStringList names {u"Italiano"_s, u"English"_s, u"Fran\u00E7ais"_s, u"Deutsch"_s, u"Espa\u00F1ol"_s};
        // Counted rather than only looked up, so that no mark fails as well as two.
        int marked = 0;
        for (int i = 0; i < 5; ++i) {
            const AppLanguage language = AppLanguage::allCases().at(size_t(i));
            QVERIFY(labels.at(i).startsWith(languageMenuFlag(language) + u' ' + names.at(i)));
            if (labels.at(i).endsWith(u" \u2713"_s)) {
                ++marked;
                // Holds because the enum values number the languages in menu order: with German
                // current the value is 3, and only the fourth label may carry the mark.
                QCOMPARE(i, current);
                QCOMPARE(labels.at(i), languageMenuFlag(language) + u' ' + names.at(i) + u" \u2713"_s);
            }
        }
        QCOMPARE(marked, 1);
        window->close();
    }

    // The flags draw with a font that has their glyphs (the colour-emoji font that the scripts
    // install); where no font has them, the item shows its language code in brackets instead of
    // empty boxes.
    void languageFlagsRenderOrFallBack()
    {
        // Menus can have a font of their own, different from the application's, and the flags are
        // drawn in that one.
        const QFont menuFont = QApplication::font("QMenu");
        const bool emojiFontInstalled = QFontDatabase::families().contains(u"Noto Color Emoji"_s);
        for (AppLanguage language : AppLanguage::allCases()) {
            const QString shown = languageMenuFlag(language);
            // Either outcome is accepted, depending on the fonts of the machine, but each has to
            // meet its own checks.
            if (shown == language.flag()) {
                QVERIFY(rendersWithGlyphs(shown, menuFont));
                // Drawn, the flag leaves coloured pixels, not a grey outline.
                QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
                // A new image holds undefined pixels, which could otherwise be counted as
                // coloured.
                image.fill(Qt::white);
                {
                    // The inner block ends the painter before the pixels are read.
                    QPainter painter(&image);
                    painter.setFont(menuFont);
                    painter.setPen(Qt::black);
                    painter.drawText(image.rect(), Qt::AlignCenter, shown);
                }
                int coloured = 0;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x) {
                        const QColor pixel = image.pixelColor(x, y);
                        // White, black and the greys between have no saturation and do not count,
                        // nor do very dark pixels. Pure red, with 255 for both values, does.
                        coloured += pixel.hsvSaturation() > 80 && pixel.value() > 60 ? 1 : 0;
                    }
                // A low bar: more than 10 of the 64 x 48 = 3072 pixels.
                QVERIFY2(coloured > 10, qPrintable(language.rawValue()));
            } else {
                // With the emoji font installed, the fallback would mean that the glyph check
                // wrongly rejected a flag.
                QVERIFY(!emojiFontInstalled);
                QCOMPARE(shown, u'[' + language.rawValue() + u']');
            }
        }
        // A text no font draws falls back; an ordinary one does not.
        QVERIFY(rendersWithGlyphs(u"Deutsch"_s, menuFont));
        QVERIFY(!rendersWithGlyphs(QString(QChar(0xE000)) + QChar(0xE001), menuFont)); // private use
        if (emojiFontInstalled)
            QCOMPARE(languageMenuFlag(AppLanguage::german), AppLanguage(AppLanguage::german).flag());
    }

    // The window's own commands sit in a menu of their own, with their shortcuts and texts.
    void appsMenuCarriesTheWindowCommands()
    {
        KestruneApp app;
        MainWindow *window = app.openMainWindow();
        auto *menu = window->menuBar()->findChild<QMenu *>(u"appsMenu"_s);
        QVERIFY(menu);
        QCOMPARE(menu->title(), localized(u"menu.apps"_s));
        QStringList shortcuts;
        QStringList texts;
        // Separators are left out, so the two lists stay parallel and hold commands only.
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            // A command can have several shortcuts, kept in their order. One without any gives an
            // empty string, as the third entry expected below. The portable form reads the same on
            // every platform.
            QStringList keys;
            for (const QKeySequence &key : action->shortcuts())
                keys.append(key.toString(QKeySequence::PortableText));
            shortcuts.append(keys.join(u", "_s));
            texts.append(action->text());
        }
        QCOMPARE(shortcuts, (QStringList {u"F5, Ctrl+R"_s, u"Ctrl+L"_s, QString(), u"Del, Ctrl+Backspace"_s}));
        QCOMPARE(texts,
                 (QStringList {localized(u"applist.refresh"_s), localized(u"orphans.toolbar"_s),
                               localized(u"history.menuItem"_s), localized(u"menu.moveToTrash"_s)}));
        // The menu exists already and must take the new language in place. The expected texts are
        // written out here, as comparing with localized() alone would also pass if a missing
        // translation came back the same on both sides.
        AppSettings::shared().setLanguage(AppLanguage::italian);
        QCOMPARE(menu->title(), u"App"_s);
        QCOMPARE(menu->actions().constLast()->text(), u"Sposta nel Cestino…"_s);
        window->close();
    }

    void choosingALanguageRelabelsOpenWindowsAtOnce()
    {
        KestruneApp app;
        MainWindow *first = app.openMainWindow();
        // Two windows, because the choice made in one has to reach the other.
        MainWindow *second = app.openMainWindow();
        app.openWindow(u"about"_s);
        AboutView *about = app.aboutWindow();
        QVERIFY(about);
        QCOMPARE(about->windowTitle(), localized(u"about.window.title"_s));
        // Kept from before the change, to show later that the heading really became another text.
        const QString englishHeading = texts(about, u"whatsNewHeading"_s).value(0);

        // Choose German from the second window's menu.
        menuNamed(second, u"languageMenu"_s)->findChild<QAction *>(u"language-de"_s)->trigger();
        // No event loop runs between the trigger and the checks that follow, so every open window
        // must have its new texts by the time trigger() returns.
        QCOMPARE(AppSettings::shared().language(), AppLanguage(AppLanguage::german));
        for (MainWindow *window : {first, second}) {
            QCOMPARE(menuNamed(window, u"languageMenu"_s)->title(), localized(u"settings.language"_s));
            QCOMPARE(menuNamed(window, u"applicationMenu"_s)->findChild<QAction *>(u"about"_s)->text(),
                     localized(u"about.menuItem"_s));
            QCOMPARE(menuNamed(window, u"applicationMenu"_s)->findChild<QAction *>(u"checkForUpdates"_s)->text(),
                     localized(u"updates.check"_s));
            // Position 3 is German, as in the order of the language menu.
            QVERIFY(languageLabels(window).at(3).endsWith(u" \u2713"_s));
        }
        // A literal German word, so the test does not rest on localized() alone.
        QCOMPARE(menuNamed(first, u"languageMenu"_s)->title(), u"Sprache"_s);
        QCOMPARE(about->windowTitle(), localized(u"about.window.title"_s));
        QVERIFY(texts(about, u"whatsNewHeading"_s).value(0) != englishHeading);
        QCOMPARE(texts(about, u"whatsNewHeading"_s).value(0), localized(u"about.section.whatsNew"_s));
        saveScreenshot(about, u"about-de"_s);

        // The same language again changes nothing visible.
        const QString title = about->windowTitle();
        // Choosing the current language must be harmless: the item is triggered although it is
        // already marked.
        menuNamed(first, u"languageMenu"_s)->findChild<QAction *>(u"language-de"_s)->trigger();
        QCOMPARE(about->windowTitle(), title);
        first->close();
        second->close();
    }

    void aboutOpensOnce()
    {
        KestruneApp app;
        MainWindow *window = app.openMainWindow();
        QAction *about = menuNamed(window, u"applicationMenu"_s)->findChild<QAction *>(u"about"_s);
        about->trigger();
        AboutView *first = app.aboutWindow();
        // The second trigger has to find the open window instead of making another.
        about->trigger();
        QCOMPARE(app.aboutWindow(), first);
        int visibleAbouts = 0;
        // The same pointer would not rule out a second window that the application does not
        // report, so the visible top-level windows are counted as well.
        for (QWidget *topLevel : QApplication::topLevelWidgets())
            visibleAbouts += qobject_cast<AboutView *>(topLevel) && topLevel->isVisible() ? 1 : 0;
        QCOMPARE(visibleAbouts, 1);
        QVERIFY(first->minimumWidth() >= 440 && first->minimumHeight() >= 480);
        window->close();
    }

    void aboutReopensCollapsedAtTheTop()
    {
        KestruneApp app;
        MainWindow *window = app.openMainWindow();
        QAction *aboutItem = menuNamed(window, u"applicationMenu"_s)->findChild<QAction *>(u"about"_s);
        aboutItem->trigger();
        AboutView *about = app.aboutWindow();
        // Expanding the history makes the content taller than the window, which gives the scroll
        // bar a range.
        about->versionHistory()->toggle()->click();
        // The range is known only after the window is shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QCoreApplication::processEvents();
        // Guards the last check: without a range the value would be 0 anyway and prove nothing.
        QVERIFY(about->verticalScrollBar()->maximum() > 0);
        about->verticalScrollBar()->setValue(about->verticalScrollBar()->maximum());

        // Closing does not destroy this window. The same object comes back, so its expanded group
        // and scroll position have to be reset rather than start out fresh.
        about->close();
        aboutItem->trigger();
        QCOMPARE(app.aboutWindow(), about);
        QVERIFY(about->isVisible());
        QVERIFY(!about->versionHistory()->isExpanded());
        // The oldest release lies inside the folded group, so it is found but not visible.
        QVERIFY(!about->findChild<QWidget *>(u"release-0.1.0"_s)->isVisible());
        QCOMPARE(about->verticalScrollBar()->value(), 0);
        window->close();
    }

    void aboutRestoresAMinimisedWindow()
    {
        KestruneApp app;
        MainWindow *window = app.openMainWindow();
        QAction *aboutItem = menuNamed(window, u"applicationMenu"_s)->findChild<QAction *>(u"about"_s);
        aboutItem->trigger();
        AboutView *about = app.aboutWindow();
        // Expanded first, to tell a restored window from one opened anew, which would be
        // collapsed.
        about->versionHistory()->setExpanded(true);
        about->showMinimized();
        QVERIFY(about->isMinimized());

        // The menu item must bring back a minimised window, as showing it again would not be
        // enough if it stayed minimised.
        aboutItem->trigger();
        QVERIFY(!about->isMinimized());
        QVERIFY(about->isVisible());
        QVERIFY(about->versionHistory()->isExpanded()); // restored as it was, not opened anew
        window->close();
    }

    void aboutOpensAtTheSizeOfItsContent()
    {
        KestruneApp app;
        app.openWindow(u"about"_s);
        AboutView *about = app.aboutWindow();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        // Lets the layout that follows the first showing finish, as the sizes below are read from
        // it.
        QCoreApplication::processEvents();
        const QScreen *screen = about->screen();
        QVERIFY(screen);
        QVERIFY(about->width() >= 440 && about->height() >= 480);
        QVERIFY(about->height() <= screen->availableGeometry().height());
        // The texts wrap, so the height needed depends on the width the viewport really got.
        const int content = about->widget()->heightForWidth(about->viewport()->width());
        QVERIFY2(content > 480, "the content is taller than the least height, or this shows nothing");
        // Only when the screen did not cut the height can the whole content be expected to fit. On
        // a small screen defaultSize() is lower than the hint, and a scroll bar is right.
        if (about->sizeHint().height() == about->defaultSize(screen).height()) {
            QCOMPARE(about->verticalScrollBar()->maximum(), 0); // nothing hidden below
            QVERIFY(about->viewport()->height() >= content);
        }
        saveScreenshot(about, u"about-default-size"_s);

        // Taller than the screen: as tall as the screen allows, with room for the scroll bar.
        about->versionHistory()->setExpanded(true);
        // The hint knows no screen and is taken as the measure of the full content; defaultSize()
        // bounds it.
        const QSize natural = about->sizeHint();
        const QSize bounded = about->defaultSize(screen);
        // A precondition for the rest: the full history must exceed the screen, or no bounding
        // would take place.
        QVERIFY(natural.height() > screen->availableGeometry().height());
        QVERIFY(bounded.height() < screen->availableGeometry().height());
        QVERIFY(bounded.height() >= 480);
        QVERIFY(bounded.width() > natural.width());
        // Without a screen there is nothing to bound the size by.
        QCOMPARE(about->defaultSize(nullptr), natural);
    }

    void dialogsHaveAFixedSize_data()
    {
        QTest::addColumn<QString>("dialog");
        // The first row shows the dialog without calling check(), which leaves it in its checking
        // state without a result.
        QTest::newRow("update check under way") << u"checking"_s;
        QTest::newRow("update check answered") << u"answered"_s;
        QTest::newRow("sheet") << u"sheet"_s;
    }
    void dialogsHaveAFixedSize()
    {
        // Window managers offer no maximise button for a window whose least and greatest sizes agree.
        QFETCH(QString, dialog);
        // The empty address means no update source, so the check ends in an error by itself. The
        // updater is declared before the window and therefore outlives the dialog, which holds a
        // reference to it.
        Updater updater(QUrl(), u"0.5.0"_s);
        std::unique_ptr<QDialog> window;
        if (dialog == u"sheet"_s) {
            window = std::make_unique<SheetDialog>(new QLabel(u"Sheet"_s), nullptr);
        } else {
            auto update = std::make_unique<UpdateDialog>(updater);
            if (dialog == u"answered"_s) {
                // The spy has to exist before check(), as the answer may come during that call.
                QSignalSpy finished(update.get(), &UpdateDialog::checkFinished);
                update->check();
                // wait() looks only for a further signal, so one that has already arrived must be
                // counted first or the test would run into the timeout.
                QVERIFY(finished.count() == 1 || finished.wait(5000));
            }
            window = std::move(update);
        }
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The layout's fixed size constraint sets both limits to the same value, also after the
        // answer has changed the texts.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QCOMPARE(window->size(), window->minimumSize());
        // 420 is the title's least width of 380 plus two margins of 20. A sheet takes its width
        // from its content, so here any will do.
        QVERIFY(window->width() >= (dialog == u"sheet"_s ? 1 : 420));
        // The window manager reads the limits of the native window, not those of the widget. That
        // window exists only once the dialog has been shown.
        QCOMPARE(window->windowHandle()->minimumSize(), window->windowHandle()->maximumSize());
    }

    void releaseTable()
    {
        const QList<AppRelease> &releases = AppRelease::all();
        // A new release changes this count and the list below, and also the counts and version
        // texts in aboutViewLayout().
        QCOMPARE(releases.size(), 11);
        QStringList versions;
        for (const AppRelease &release : releases) {
            versions.append(release.version);
            QVERIFY(release.date.has_value());
            // Keys follow from the version: 0.4.0 gives the stem releaseNotes.v0_4_0. The version
            // is copied first because replace() changes the string it is called on.
            const QString stem = u"releaseNotes.v"_s + QString(release.version).replace(u'.', u'_');
            QCOMPARE(release.titleKey, stem + u".title"_s);
            for (const QString &entry : release.entryKeys)
                QVERIFY(entry.startsWith(stem + u".entry."_s));
        }
        // Newest first; the about window and currentVersion() depend on this order.
        QCOMPARE(versions,
                 (QStringList {u"0.5.0"_s, u"0.4.2"_s, u"0.4.1"_s, u"0.4.0"_s, u"0.3.3"_s, u"0.3.2"_s, u"0.3.1"_s,
                               u"0.3.0"_s, u"0.2.1"_s, u"0.2.0"_s, u"0.1.0"_s}));
        // Position 3 is 0.4.0, and position 10 below is 0.1.0, the last.
        QCOMPARE(releases.at(3).entryKeys,
                 (QStringList {u"releaseNotes.v0_4_0.entry.admin"_s, u"releaseNotes.v0_4_0.entry.finder"_s,
                               u"releaseNotes.v0_4_0.entry.orphans"_s, u"releaseNotes.v0_4_0.entry.system"_s}));
        QCOMPARE(releases.at(10).entryKeys.size(), 5);
        QCOMPARE(currentVersion(), releases.constFirst().version);
    }

    void aboutViewLayout()
    {
        AboutView view;
        // A fixed size, low enough that the expanded history has to scroll further down.
        view.resize(460, 700);
        view.show();
        QCOMPARE(texts(&view, u"productName"_s), QStringList {u"Kestrune"_s});
        QCOMPARE(texts(&view, u"versionLine"_s), QStringList {localizedFormat(u"about.version"_s, {u"0.5.0"_s})});
        QVERIFY(texts(&view, u"versionLine"_s).constFirst().contains(u"0.5.0"_s));

        // What's new: 0.5.0 with its date and one bullet, the ten older versions folded away.
        QWidget *newest = view.findChild<QWidget *>(u"release-0.5.0"_s);
        // isVisible() is true only if every parent is shown too, which is why the view is shown
        // before this.
        QVERIFY(newest && newest->isVisible());
        QCOMPARE(texts(newest, u"releaseDate"_s), QStringList {u"\u00B7 2026-10-04"_s});
        const QStringList bullets = texts(newest, u"releaseEntry"_s);
        QCOMPARE(bullets.size(), 1);
        QCOMPARE(bullets.constFirst(), u"\u2022  "_s + localized(u"releaseNotes.v0_5_0.entry.rename"_s));

        DisclosureGroup *history = view.versionHistory();
        QVERIFY(history);
        QVERIFY(!history->isExpanded());
        QCOMPARE(history->label(), localized(u"about.versionHistory"_s));
        QStringList older;
        // Only direct children, so that nested widgets are not taken for releases; the name prefix
        // then sorts out anything else in the group.
        const auto blocks = history->content()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget *block : blocks) {
            if (block->objectName().startsWith(u"release-"_s))
                older.append(block->objectName().mid(8));
        }
        // Eleven releases less the newest, which stands above the group. Cutting the 8 characters
        // of the prefix turns release-0.4.2 into 0.4.2.
        QCOMPARE(older.size(), 10);
        QCOMPARE(older.constFirst(), u"0.4.2"_s);
        QCOMPARE(older.constLast(), u"0.1.0"_s);
        QVERIFY(!blocks.constFirst()->isVisible());
        saveScreenshot(&view, u"about-collapsed"_s);

        history->toggle()->click();
        QVERIFY(history->isExpanded());
        QVERIFY(view.findChild<QWidget *>(u"release-0.1.0"_s)->isVisible());
        // Compares what the content asks for with what the viewport shows, so it holds without
        // waiting for the scroll bar to update.
        QVERIFY(view.widget()->sizeHint().height() > view.viewport()->height()); // it scrolls
        saveScreenshot(&view, u"about-expanded"_s);

        QStringList dated = texts(&view, u"releaseDate"_s);
        // All releases, as labels are found whether folded or not. Each date is 12 characters
        // long: the dot, a space and ten for a date such as 2026-10-04.
        QCOMPARE(dated.size(), 11);
        for (const QString &date : dated)
            QVERIFY(date.startsWith(u"\u00B7 "_s) && date.size() == 12);
        // Entries per release from the newest to the oldest, 23 in all: the 4 belongs to 0.4.0 and
        // the 5 to 0.1.0, as in releaseTable().
        QCOMPARE(texts(&view, u"releaseEntry"_s).size(), 1 + 2 + 2 + 4 + 2 + 1 + 2 + 1 + 2 + 1 + 5);
    }

    void updateDialogTellsWhatHappened()
    {
        Updater updater(QUrl(), u"0.5.0"_s); // a build without an update source
        UpdateDialog dialog(updater);
        QSignalSpy finished(&dialog, &UpdateDialog::checkFinished);
        // Shown first, since the download button of a hidden dialog would count as invisible in
        // any case.
        dialog.show();
        dialog.check();
        // The signal may have come during check() already; only otherwise is there something to
        // wait for.
        QVERIFY(finished.count() == 1 || finished.wait(5000));
        QVERIFY(!dialog.isChecking());
        QCOMPARE(dialog.titleText(), localized(u"updates.error.title"_s));
        QCOMPARE(dialog.messageText(), localized(u"updates.error.noSource"_s));
        QVERIFY(!dialog.downloadButton()->isVisible());
        saveScreenshot(&dialog, u"update-no-source"_s);

        // The answer is already there, so the dialog must translate its stored result and its
        // window title without checking again.
        AppSettings::shared().setLanguage(AppLanguage::french);
        QCOMPARE(dialog.titleText(), localized(u"updates.error.title"_s));
        QCOMPARE(dialog.windowTitle(), localized(u"updates.window.title"_s));
    }

    void mainWindowKeepsItsMinimumSize()
    {
        KestruneApp app;
        MainWindow *window = app.openMainWindow();
        // Asks for less than the least size on purpose; Qt then holds the window at its minimum.
        window->resize(200, 100);
        QVERIFY(window->width() >= 640);
        QVERIFY(window->height() >= 420);
        saveScreenshot(window, u"main-window-empty"_s);
        window->close();
    }
};

// The test class is declared in a source file, so the moc output for its Q_OBJECT macro has to be
// included here, after the class.
KESTRUNE_WIDGET_TEST_MAIN(ShellTest)
#include "tst_shell.moc"
