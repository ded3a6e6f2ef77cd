/*
 * Renders the application's windows against a made-up Applications folder and saves the pictures.
 * Each window test sets up one state, waits until the window reports it and then grabs it; the
 * last test needs no window and paints a sheet of symbols and text styles itself. The sample tree
 * is built once and reaches the windows through the overridden locations, while the onboarding
 * flag is set again before each test. A test that wants another starting state must arrange it
 * before it creates its window.
 */
#include "base/appsettings.h"
#include "catalogue/applistviewmodel.h"
#include "platform/desktop.h"
#include "platform/locations.h"
#include "platform/pools.h"
#include "screenshots.h"
#include "support/iconfile.h"
#include "support/poolgate.h"
#include "support/treebuilder.h"
#include "support/widgettestmain.h"
#include "ui/applistview.h"
#include "ui/contentview.h"
#include "ui/mainwindow.h"
#include "ui/onboardingview.h"
#include "ui/sheetdialog.h"
#include "ui/symbols.h"
#include "ui/textstyles.h"

#include <QAction>
#include <QCursor>
#include <QDragEnterEvent>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QPromise>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;
using namespace kestrune;

// Writes pictures of the main window in each of its states into <build>/screenshots/, for people
// to look at. Each picture is also checked for being drawn at all.

namespace {

// Answers false to both requests without doing anything, so a click in a test cannot open a
// browser or a file manager through this interface.
class NoDesktop final : public platform::Desktop
{
public:
    bool openUrl(const QUrl &) override { return false; }
    bool revealItem(const QString &) override { return false; }
};

} // namespace

class ScreenshotsTest : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order: the desktop override goes before the desktop it was
    // given, and the folder goes last, after the locations that point into it.
    QTemporaryDir m_folder;
    std::unique_ptr<platform::ServiceOverride<platform::Locations>> m_locations;
    NoDesktop m_desktop;
    std::unique_ptr<platform::ServiceOverride<platform::Desktop>> m_desktopOverride;

private Q_SLOTS:
    // Runs once, before the tests. A failed QVERIFY returns at once and Qt Test then skips the
    // test functions, so none of them works on a half-built tree.
    void initTestCase()
    {
        QCursor::setPos(4000, 4000); // no button under the pointer, none drawn hovered
        m_desktopOverride = std::make_unique<platform::ServiceOverride<platform::Desktop>>(m_desktop);
        test::TreeBuilder tree(m_folder.path());
        struct Sample
        {
            const char16_t *name;
            const char16_t *version; // empty: none
            QColor colour;
        };
        const Sample samples[] = {
            {u"Calendar", u"14.0", QColor(220, 60, 50)},
            {u"Chess", u"3.18", QColor(90, 90, 90)},
            {u"Dictionary", u"", QColor(150, 40, 40)},
            {u"Font Book", u"11.0", QColor(120, 120, 130)},
            {u"Keynote", u"13.1", QColor(40, 110, 220)},
            {u"Maps", u"3.0", QColor(60, 170, 90)},
            {u"Numbers", u"13.1", QColor(40, 170, 70)},
            {u"Pages", u"13.1", QColor(240, 140, 30)},
            {u"Photo Booth", u"13.1", QColor(200, 40, 60)},
            {u"Preview", u"11.0", QColor(60, 120, 200)},
            {u"Stickies", u"10.2", QColor(230, 200, 40)},
            {u"TextEdit", u"1.18", QColor(200, 200, 200)},
            {u"Very Long Application Name That Does Not Fit", u"2024.10.1-beta3", QColor(130, 60, 200)},
        };
        int index = 0;
        for (const Sample &sample : samples) {
            const QString name = QString::fromUtf16(sample.name);
            const QString bundle = u"root/Applications/"_s + name + u".app"_s;
            QVariantMap info {{u"CFBundleName"_s, name}, {u"CFBundleIconFile"_s, u"AppIcon"_s}};
            // An empty version leaves the key out of the Info.plist altogether, as for Dictionary.
            if (!QString::fromUtf16(sample.version).isEmpty())
                info.insert(u"CFBundleShortVersionString"_s, QString::fromUtf16(sample.version));
            QVERIFY(tree.makeBundle(bundle, info));
            // Takes the first letter of the first two words: Font Book gives FB, Calendar gives C,
            // and the long last name gives VL.
            const QString initials
                = name.left(1) + (name.contains(u' ') ? name.section(u' ', 1, 1).left(1) : QString());
            const QByteArray icon = test::iconFile(sample.colour, initials, 52);
            QVERIFY(tree.writeFile(bundle + u"/Contents/Resources/AppIcon.icns"_s, icon));
            // Spreads the sizes without random numbers, so they are the same in each run. The
            // remainder lies between 0 and 49: index 0 gives 37,000 bytes, index 1 gives 19 and so
            // 20 * 37,000 = 740,000, index 2 gives 38 and so 1,443,000.
            QVERIFY(tree.writeFileOfSize(bundle + u"/Contents/MacOS/"_s + name, (index * 7919 % 50 + 1) * 37'000));
            ++index;
        }
        QVERIFY(tree.makeFolder(u"home"_s));
        m_locations = std::make_unique<platform::ServiceOverride<platform::Locations>>(
            std::make_unique<platform::FixedLocations>(m_folder.path() + u"/root"_s, m_folder.path() + u"/home"_s));
    }

    // Runs before each test function. The setting is shared by the whole process and
    // onboardingSteps() clears it, so it is set again to keep the onboarding sheet off the other
    // pictures.
    void init() { AppSettings::shared().setHasCompletedOnboarding(true); }

    void loading()
    {
        MainWindow window;
        // In place before show() and held until the function ends, so the list is still loading
        // when the picture is taken. Being the later local, it is destroyed before the window.
        test::PoolGate gate(platform::userInitiatedPool());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.contentView()->sidebar()->content(), AppListView::Content::progress);
        QTest::qWait(200); // the spinner turns a few steps
        QVERIFY(test::saveScreenshot(window.grab(), u"main-loading"_s));
    }

    // The list with sizes arriving: half of them measured, the rest still spinning; one selected.
    void listWithSizesAndSpinners()
    {
        MainWindow window;
        ContentView *content = window.contentView();
        // The first six sizes arrive at once, the others only when the picture has been taken.
        int started = 0;
        QList<std::function<void()>> pending;
        // Each call takes its number before it can suspend. From the seventh call on, the
        // coroutine waits for a future whose promise is finished by a closure in pending. The
        // lambda refers to two locals of this test, so no measurement may start once the test has
        // returned; that is why it waits for every size at the end.
        content->listViewModel()->setSizeMeasurement([&started, &pending](QString path) -> QCoro::Task<qint64> {
            const int order = started++;
            // The order is multiplied first and then cut to below 900,000,000: order 1 adds
            // 100,000,007, order 2 adds 200,000,014 and order 9 wraps round to 63. The LL keeps
            // the product in 64 bits.
            const qint64 size = qint64(path.size()) * 123'457 + order * 1'000'000'007LL % 900'000'000;
            if (order < 6)
                co_return size;
            // QPromise can only be moved, but std::function needs a closure that can be copied,
            // hence the shared pointer. It also keeps the promise alive, as destroying an
            // unfinished one would cancel the future.
            auto promise = std::make_shared<QPromise<qint64>>();
            promise->start();
            QFuture<qint64> future = promise->future();
            pending.append([promise, size] {
                promise->addResult(size);
                promise->finish();
            });
            const qint64 measured = co_await future;
            co_return measured;
        });
        window.show();
        QTRY_COMPARE(content->sidebar()->content(), AppListView::Content::list);
        QTRY_VERIFY(started >= 6);
        QTest::qWait(100);
        QVERIFY(test::saveScreenshot(window.grab(), u"main-list-measuring"_s));

        const QString keynote = m_folder.path() + u"/root/Applications/Keynote.app"_s;
        content->setSelectedAppID(keynote);
        QTest::qWait(100);
        QVERIFY(test::saveScreenshot(window.grab(), u"main-list-selected"_s));
        // Let every measurement end (the later ones start as the earlier ones finish).
        const auto settled = [&] {
            while (!pending.isEmpty())
                pending.takeFirst()();
            const QList<InstalledApp> &apps = content->listViewModel()->apps();
            return std::all_of(apps.cbegin(), apps.cend(),
                               [](const InstalledApp &app) { return app.bundleSizeBytes.has_value(); });
        };
        QTRY_VERIFY(settled());
    }

    void empty()
    {
        QTemporaryDir nothing;
        // Covers the sample tree for this test only, with one empty folder as both root and home.
        // It is declared before the window so that it outlives it.
        platform::ServiceOverride<platform::Locations> locations(
            std::make_unique<platform::FixedLocations>(nothing.path(), nothing.path()));
        MainWindow window;
        window.show();
        QTRY_VERIFY(!window.contentView()->listViewModel()->isLoading());
        QCOMPARE(window.contentView()->sidebar()->content(), AppListView::Content::placeholder);
        QVERIFY(test::saveScreenshot(window.grab(), u"main-empty"_s));
    }

    void dropHighlight()
    {
        MainWindow window;
        window.show();
        QTRY_COMPARE(window.contentView()->sidebar()->content(), AppListView::Content::list);
        QTest::qWait(100); // the icons are decoded
        QMimeData data;
        // No such bundle is created in the tree; the highlight is expected from the dragged URL
        // alone. The event only points to this data, which must live until the event has been
        // delivered.
        data.setUrls({QUrl::fromLocalFile(m_folder.path() + u"/Dropped.app"_s)});
        QDragEnterEvent enter(window.contentView()->rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window.contentView(), &enter);
        QVERIFY(window.contentView()->isDropTargeted());
        QVERIFY(test::saveScreenshot(window.grab(), u"main-drop-highlight"_s));
        QDragLeaveEvent leave;
        QApplication::sendEvent(window.contentView(), &leave);
    }

    void onboardingSteps()
    {
        // Cleared before the window is created, undoing what init() has just set.
        AppSettings::shared().setHasCompletedOnboarding(false);
        MainWindow window;
        window.show();
        QTRY_VERIFY(window.contentView()->onboardingSheet() && window.contentView()->onboardingSheet()->isVisible());
        SheetDialog *sheet = window.contentView()->onboardingSheet();
        auto *onboarding = qobject_cast<OnboardingView *>(sheet->content());
        for (int step = 0; step < 3; ++step) {
            QCOMPARE(onboarding->step(), step);
            QVERIFY(test::saveScreenshot(sheet->grab(), u"onboarding-step%1"_s.arg(step + 1)));
            QVERIFY(test::saveScreenshot(test::windowWithSheet(window, *sheet, 3),
                                         u"main-onboarding-step%1"_s.arg(step + 1)));
            // The button moves on after the first two pictures. The third click, after the loop,
            // ends the onboarding and must store the setting.
            if (step < 2)
                onboarding->defaultButton()->click();
        }
        onboarding->defaultButton()->click();
        QVERIFY(AppSettings::shared().hasCompletedOnboarding());
    }

    void leftoversSheet()
    {
        MainWindow window;
        window.show();
        QTRY_COMPARE(window.contentView()->sidebar()->content(), AppListView::Content::list);
        QTest::qWait(100); // the icons are decoded
        window.contentView()->sidebar()->orphansAction()->trigger();
        // The pointer is read once, so triggering the action must create the sheet straight away;
        // the wait below is only for it to become visible.
        SheetDialog *sheet = window.contentView()->sidebar()->orphansSheet();
        QTRY_VERIFY(sheet && sheet->isVisible());
        QVERIFY(test::saveScreenshot(test::windowWithSheet(window, *sheet, 3), u"main-leftovers-sheet"_s));
        window.contentView()->sidebar()->setShowingOrphans(false);
    }

    // Every symbol as the theme draws it, plain and tinted, and the text styles.
    void symbolsAndTextStyles()
    {
        const QStringList names = knownSymbolNames();
        const int columns = 5;
        const int cell = 150;
        // The number of rows is rounded up: 26 names in 5 columns give (26 + 4) / 5 = 6 rows, so
        // 900 pixels of symbols, with 260 more for the text styles.
        QPixmap sheet(columns * cell, int((names.size() + columns - 1) / columns) * cell + 260);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        for (qsizetype index = 0; index < names.size(); ++index) {
            const int x = int(index % columns) * cell;
            const int y = int(index / columns) * cell;
            painter.drawPixmap(x + 20, y + 20, symbolPixmap(names.at(index), 48, 1.0));
            painter.drawPixmap(x + 80, y + 20, symbolPixmap(names.at(index), 48, 1.0, QColor(0, 122, 255)));
            painter.drawPixmap(x + 20, y + 80, symbolPixmap(names.at(index), 16, 1.0));
            painter.drawPixmap(x + 44, y + 80, symbolPixmap(names.at(index), 22, 1.0));
            painter.setPen(Qt::black);
            painter.drawText(QRect(x, y + 110, cell, 30), Qt::AlignCenter, names.at(index));
        }
        int y = int((names.size() + columns - 1) / columns) * cell + 10;
        const std::pair<TextStyle, const char16_t *> styles[] = {
            {TextStyle::title, u"title"},
            {TextStyle::title2, u"title 2"},
            {TextStyle::title3, u"title 3"},
            {TextStyle::headline, u"headline"},
            {TextStyle::body, u"body"},
            {TextStyle::callout, u"callout"},
            {TextStyle::subheadline, u"subheadline"},
            {TextStyle::caption, u"caption"},
            {TextStyle::caption2, u"caption 2"},
        };
        for (const auto &[style, label] : styles) {
            painter.setFont(font(style));
            const QString text
                = QString::fromUtf16(label) + u" — The quick brown fox (%1 pt)"_s.arg(font(style).pointSizeF());
            // drawText() expects the baseline, so the ascent is added to y, which holds the top of
            // the line.
            painter.drawText(QPoint(20, y + QFontMetrics(font(style)).ascent()), text);
            y += QFontMetrics(font(style)).height() + 4;
        }
        // The painter has to let go of the pixmap before it is read for saving.
        painter.end();
        QVERIFY(test::saveScreenshot(sheet, u"symbols-and-text-styles"_s));
    }
};

KESTRUNE_WIDGET_TEST_MAIN(ScreenshotsTest)
#include "tst_screenshots.moc"
