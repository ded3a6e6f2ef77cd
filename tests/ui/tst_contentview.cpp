/*
 * Drives a real main window with clicks, keys and drag events and checks what it shows: the
 * application list, the selection, the detail screen, dropped bundles, the sheets and the
 * interface language. A test usually builds a Fixture first, which writes a temporary Mac tree and
 * points the platform at it, and then shows a MainWindow, whose appearing starts the scan. Scans,
 * size measurements and the deletion of closed screens end later, so tests wait with the QTRY
 * macros or catalogueSettled(), or hold a thread pool with a gate to look at the state in between.
 * Windows share the AppSettings singleton, so init() resets the onboarding flag before each test,
 * and tests that change a setting do it after that.
 */
#include "base/applanguage.h"
#include "base/appsettings.h"
#include "base/localization.h"
#include "catalogue/applistviewmodel.h"
#include "catalogue/catalogscan.h"
#include "catalogue/diskusage.h"
#include "platform/locations.h"
#include "platform/mainbundle.h"
#include "platform/pools.h"
#include "support/await.h"
#include "support/poolgate.h"
#include "support/treebuilder.h"
#include "support/widgettestmain.h"
#include "ui/applistmodel.h"
#include "ui/applistview.h"
#include "ui/contentunavailableview.h"
#include "ui/contentview.h"
#include "ui/drophighlightview.h"
#include "ui/mainwindow.h"
#include "ui/onboardingview.h"
#include "ui/progressview.h"
#include "ui/relatedfilesview.h"
#include "ui/sheetdialog.h"
#include "ui/textbindings.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// A detail screen that counts how it is built and fed.
class RecordingScreen final : public DetailScreen
{
public:
    // The record passed at construction goes straight into shown and is not counted, so updates
    // stays 0 until the content view hands over a later record.
    explicit RecordingScreen(const InstalledApp &app) : shown(app) { }
    void updateApp(const InstalledApp &app) override
    {
        shown = app;
        ++updates;
    }

    InstalledApp shown;
    // Counts calls of updateApp() only. A test reads it to tell a screen that was fed again from
    // one that was rebuilt.
    int updates = 0;
};

// A Mac tree with three applications, a disk image's worth of bundles elsewhere and the running
// program's own bundle, with the platform pointed at it.
struct Fixture
{
    // Two folders make up the tree: root stands for the disk and home for the user's home. The
    // scan is expected to list just the three bundles in root/Applications; what lies under
    // root/Volumes/Disk is material for the drop tests.
    Fixture()
        : tree(folder.path())
        , locations(std::make_unique<platform::FixedLocations>(folder.path() + u"/root"_s, folder.path() + u"/home"_s))
        , mainBundle(std::make_unique<platform::FixedMainBundle>(folder.path() + u"/root/Own/Kestrune.app"_s))
    {
        QVERIFY(tree.makeBundle(u"root/Applications/Alpha.app"_s, {{u"CFBundleShortVersionString"_s, u"1.0"_s}}));
        // Beta is the only bundle here given an explicit identifier.
        QVERIFY(tree.makeBundle(
            u"root/Applications/Beta.app"_s,
            {{u"CFBundleShortVersionString"_s, u"2.1"_s}, {u"CFBundleIdentifier"_s, u"com.example.beta"_s}}));
        QVERIFY(tree.writeFileOfSize(u"root/Applications/Beta.app/Contents/MacOS/Beta"_s, 64 * 1024));
        QVERIFY(tree.makeBundle(u"root/Applications/Gamma.app"_s, {}));
        // Delta lies outside the Applications folder, so it gets into the list only by being
        // dropped.
        QVERIFY(tree.makeBundle(u"root/Volumes/Disk/Delta.app"_s, {{u"CFBundleShortVersionString"_s, u"4"_s}}));
        QVERIFY(tree.writeFileOfSize(u"root/Volumes/Disk/Delta.app/Contents/MacOS/Delta"_s, 40 * 1024));
        QVERIFY(tree.makeBundle(u"root/Volumes/Disk/Epsilon.app"_s, {}));
        // The upper-case extension is deliberate: a drop of this bundle is expected to select
        // nothing.
        QVERIFY(tree.makeBundle(u"root/Volumes/Disk/Shout.APP"_s, {}));
        // A bare folder with an .app name and no Info.plist. Dropping it still adds a row, named
        // after the folder and without a version.
        QVERIFY(tree.makeFolder(u"root/Volumes/Disk/Bare.app"_s));
        QVERIFY(tree.writeFile(u"root/Volumes/Disk/notes.txt"_s, "notes"));
        // This is the path given to FixedMainBundle above, which makes it the running program's
        // own bundle; drops of it are refused.
        QVERIFY(tree.makeBundle(u"root/Own/Kestrune.app"_s, {}));
        // The link has another name and folder than its target, so comparing the path as dropped
        // would not recognise the program's own bundle; the link has to be resolved first.
        QVERIFY(tree.symlink(u"root/Volumes/Disk/Link.app"_s, folder.path() + u"/root/Own/Kestrune.app"_s));
        QVERIFY(tree.makeFolder(u"home"_s));
    }

    QString path(const QString &relative) const { return tree.path(relative); }

    // Must stay the first member. Members are built in declaration order and destroyed in reverse,
    // so the folder exists before the others take its path and is removed after they are gone.
    QTemporaryDir folder;
    test::TreeBuilder tree;
    platform::ServiceOverride<platform::Locations> locations;
    platform::ServiceOverride<platform::MainBundle> mainBundle;
};

QMimeData *fileDrag(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(path.startsWith(u"http"_s) ? QUrl(path) : QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

// Keeps the model's order, so comparing two results checks the order of the rows as well as their
// presence.
QStringList listedPaths(const ContentView &view)
{
    QStringList paths;
    for (const InstalledApp &app : view.listViewModel()->apps())
        paths.append(app.path);
    return paths;
}

// Settled means that the scan is over and each listed application has its size. An empty list
// passes too, because all_of is true for an empty range, so call this after show(), which puts the
// model into loading at once.
bool catalogueSettled(const ContentView &view)
{
    if (view.listViewModel()->isLoading())
        return false;
    const QList<InstalledApp> &apps = view.listViewModel()->apps();
    return std::all_of(apps.cbegin(), apps.cend(),
                       [](const InstalledApp &app) { return app.bundleSizeBytes.has_value(); });
}

// Selects through the list's own mouse handling instead of setSelectedAppID(), so the path from
// the view back to the content view is tested as well. The row must exist in the list at that
// moment.
void clickRow(ContentView &view, const QString &path)
{
    QListView *list = view.sidebar()->listView();
    const QModelIndex index = view.sidebar()->shownIndex(path);
    QVERIFY(index.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

// Returns an empty string when no row is selected, and also when more than one is, so a comparison
// with a path also proves that the selection is single.
QString selectedRowPath(const ContentView &view)
{
    const QModelIndexList rows = view.sidebar()->listView()->selectionModel()->selectedIndexes();
    return rows.size() == 1 ? rows.first().data(AppListModel::PathRole).toString() : QString();
}

} // namespace

// Qt Test runs each private slot as a test of its own. A slot whose name ends in _data supplies
// the rows for the test of the same name, and init() runs before each test and each row.
class ContentViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With the flag set, no onboarding sheet comes up. The sheet is window-modal and would
    // otherwise keep clicks and keys from the window under test. The onboarding tests clear the
    // flag again in their own bodies.
    void init() { AppSettings::shared().setHasCompletedOnboarding(true); }

    void layoutOfTheWindow()
    {
        Fixture fixture;
        MainWindow window;
        window.show();
        // The sidebar gets its width from the splitter's layout, so the window has to be on screen
        // before sizes are compared.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ContentView *content = window.contentView();
        QCOMPARE(window.windowTitle(), u"Kestrune"_s);
        QCOMPARE(content->sidebar()->width(), ContentView::sidebarIdealWidth);

        // The window never shrinks below 640 × 420, nor the sidebar below 220 points.
        window.resize(100, 100);
        // Retried because the window system may apply or correct a resize some time after the
        // call.
        QTRY_VERIFY(content->width() >= 640 && content->height() >= 420);
        // Asks for a sidebar of no width at all. The splitter has to stop at the minimum width,
        // which it does only while its children cannot be collapsed.
        content->splitView()->setSizes({0, 2000});
        QVERIFY(content->sidebar()->width() >= ContentView::sidebarMinimumWidth);
        QVERIFY(!content->splitView()->childrenCollapsible());

        // The placeholder for no selection.
        QCOMPARE(content->detailScreen(), nullptr);
        QVERIFY(content->detailPlaceholder()->isVisible());
        QCOMPARE(content->detailPlaceholder()->titleText(), localized(u"detail.empty.title"_s));
        QCOMPARE(content->detailPlaceholder()->descriptionText(), localized(u"detail.empty.description"_s));
        QCOMPARE(content->detailPlaceholder()->symbolName(), u"app.dashed"_s);

        // The two buttons of the sidebar, with texts and tooltips.
        QAction *orphans = content->sidebar()->orphansAction();
        QAction *refresh = content->sidebar()->refreshAction();
        QCOMPARE(orphans->text(), localized(u"orphans.toolbar"_s));
        QCOMPARE(orphans->toolTip(), localized(u"orphans.toolbar.help"_s));
        QCOMPARE(refresh->text(), localized(u"applist.refresh"_s));
        QCOMPARE(refresh->toolTip(), localized(u"applist.refresh.help"_s));
        QVERIFY(!orphans->icon().isNull() && !refresh->icon().isNull());
        QCOMPARE(content->sidebar()->toolBar()->actions().first(), orphans);
        QCOMPARE(content->sidebar()->toolBar()->actions().last(), refresh);
    }

    // Placeholder before the first scan, progress while scanning (refresh disabled), then the list.
    void sidebarStates()
    {
        Fixture fixture;
        MainWindow window;
        AppListView *sidebar = window.contentView()->sidebar();
        // The window has not been shown yet, so no scan has started.
        QCOMPARE(sidebar->content(), AppListView::Content::placeholder);

        // The gate has to hold the pool before show() starts the scan; otherwise a quick scan
        // could be over before the progress state is checked.
        auto gate = std::make_unique<test::PoolGate>(platform::userInitiatedPool());
        window.show(); // appearing starts the scan
        QVERIFY(window.contentView()->listViewModel()->isLoading());
        QCOMPARE(sidebar->content(), AppListView::Content::progress);
        QCOMPARE(sidebar->progressView()->labelText(), localized(u"applist.searching"_s));
        QVERIFY(!sidebar->refreshAction()->isEnabled());
        // The leftovers button does not depend on the catalogue, so a running scan leaves it
        // enabled.
        QVERIFY(sidebar->orphansAction()->isEnabled());
        gate->open();

        QTRY_COMPARE(sidebar->content(), AppListView::Content::list);
        QVERIFY(sidebar->refreshAction()->isEnabled());
        // Alpha, Beta and Gamma. The bundles under Volumes and the program's own bundle are in the
        // tree but are not listed.
        QCOMPARE(sidebar->listModel()->rowCount(), 3);
        QCOMPARE(
            listedPaths(*window.contentView()),
            (QStringList {fixture.path(u"root/Applications/Alpha.app"_s), fixture.path(u"root/Applications/Beta.app"_s),
                          fixture.path(u"root/Applications/Gamma.app"_s)}));
        // Sizes arrive after the list does. Waiting for them keeps the first scan's remaining work
        // out of the second one.
        QTRY_VERIFY(catalogueSettled(*window.contentView()));

        // The refresh button scans again, and is disabled for as long as that runs.
        gate = std::make_unique<test::PoolGate>(platform::userInitiatedPool());
        sidebar->refreshAction()->trigger();
        // Checked without waiting: the model enters loading within trigger(), before control
        // returns to the event loop.
        QVERIFY(!sidebar->refreshAction()->isEnabled());
        QCOMPARE(sidebar->content(), AppListView::Content::progress);
        gate->open();
        QTRY_VERIFY(sidebar->refreshAction()->isEnabled());
        QCOMPARE(sidebar->content(), AppListView::Content::list);
    }

    // Points the platform at two folders that are never created, so the scan finds nothing. The
    // finished scan then leads to the placeholder and not to an empty list, with refresh enabled
    // for another try.
    void emptyCatalogueShowsThePlaceholder()
    {
        QTemporaryDir folder;
        platform::ServiceOverride<platform::Locations> locations(
            std::make_unique<platform::FixedLocations>(folder.path() + u"/root"_s, folder.path() + u"/home"_s));
        MainWindow window;
        window.show();
        AppListView *sidebar = window.contentView()->sidebar();
        // show() has already set the loading state, so this waits for the end of the scan and does
        // not pass before it began.
        QTRY_VERIFY(!window.contentView()->listViewModel()->isLoading());
        QCOMPARE(sidebar->content(), AppListView::Content::placeholder);
        QCOMPARE(sidebar->placeholder()->titleText(), localized(u"applist.empty.title"_s));
        QCOMPARE(sidebar->placeholder()->descriptionText(), localized(u"applist.empty.description"_s));
        QCOMPARE(sidebar->placeholder()->symbolName(), u"questionmark.app"_s);
        QVERIFY(sidebar->refreshAction()->isEnabled());
    }

    // A refresh keeps the selection; a refresh that no longer finds it shows the placeholder but
    // keeps the value, so the row comes back selected with a later refresh.
    void selectionSurvivesRefreshes()
    {
        Fixture fixture;
        MainWindow window;
        ContentView *content = window.contentView();
        window.show();
        QTRY_VERIFY(catalogueSettled(*content));
        const QString beta = fixture.path(u"root/Applications/Beta.app"_s);
        clickRow(*content, beta);
        QCOMPARE(content->selectedAppID(), std::optional<QString>(beta));
        // A QPointer turns null when its screen is deleted. A plain pointer could still compare
        // equal later if a new screen happened to be allocated at the same address.
        QPointer<DetailScreen> screen = content->detailScreen();
        QVERIFY(screen);

        // Holds the refresh in its loading state, so that the selection can be checked while the
        // list is hidden behind the progress view.
        auto gate = std::make_unique<test::PoolGate>(platform::userInitiatedPool());
        content->sidebar()->refreshAction()->trigger();
        QCOMPARE(content->sidebar()->content(), AppListView::Content::progress);
        QCOMPARE(content->selectedAppID(), std::optional<QString>(beta));
        gate->open();
        QTRY_COMPARE(content->sidebar()->content(), AppListView::Content::list);
        QCOMPARE(selectedRowPath(*content), beta);
        QCOMPARE(content->detailScreen(), screen.data()); // same path, same screen

        // Gone from disk: the placeholder, the value kept.
        QVERIFY(QDir(fixture.path(u"root/Applications/Beta.app"_s)).removeRecursively());
        // Waits for the whole refresh, because the checks below are about a row that is gone and
        // would mean nothing while a scan was still running.
        test::await(content->listViewModel()->refresh());
        QCOMPARE(content->listViewModel()->apps().size(), 2);
        QCOMPARE(content->selectedAppID(), std::optional<QString>(beta));
        QCOMPARE(content->detailScreen(), nullptr);
        QVERIFY(content->detailPlaceholder()->isVisible());
        // An empty string here means that the list has no selected row, although selectedAppID()
        // still holds Beta's path.
        QCOMPARE(selectedRowPath(*content), QString());

        // The new bundle has neither the version nor the identifier of the first one. The
        // selection still finds it, since the kept value is a path.
        QVERIFY(fixture.tree.makeBundle(u"root/Applications/Beta.app"_s, {}));
        test::await(content->listViewModel()->refresh());
        QCOMPARE(selectedRowPath(*content), beta);
        QVERIFY(content->detailScreen());

        // Deselecting writes none.
        QListView *list = content->sidebar()->listView();
        const QModelIndex row = content->sidebar()->shownIndex(beta);
        // Ctrl-click toggles the selected row off, where a plain click would leave it selected.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, list->visualRect(row).center());
        QCOMPARE(content->selectedAppID(), std::nullopt);
        QVERIFY(content->detailPlaceholder()->isVisible());
    }

    // A, then B, then A again builds three screens; a refresh and a measured size keep the screen
    // and hand it the updated record.
    void detailScreenFollowsThePath()
    {
        Fixture fixture;
        MainWindow window;
        ContentView *content = window.contentView();
        QStringList built;
        QList<QPointer<RecordingScreen>> screens;
        // Set before any selection is made, so that only recording screens are built. The
        // QPointers in screens show later which of them have been deleted.
        content->setDetailScreenFactory([&](const InstalledApp &app) {
            built.append(app.path);
            auto *screen = new RecordingScreen(app);
            screens.append(screen);
            return screen;
        });
        // Sizes wait until the test lets them through.
        QList<std::function<void()>> pending;
        // Replaces the measuring of sizes with a coroutine that waits for the test. Each call
        // queues a closure in pending and suspends, and running that closure delivers the size and
        // resumes the call. The size is made up from the path, 1000 bytes for each character, so a
        // path of 30 characters measures 30000 and the test can work out the expected value.
        content->listViewModel()->setSizeMeasurement([&pending](QString path) -> QCoro::Task<qint64> {
            // Shared because a QPromise can only be moved, while std::function needs a closure
            // that can be copied. The closure also keeps the promise alive, as a promise destroyed
            // unfinished would cancel its future.
            auto promise = std::make_shared<QPromise<qint64>>();
            promise->start();
            QFuture<qint64> future = promise->future();
            pending.append([promise, size = path.size() * qint64(1000)] {
                promise->addResult(size);
                promise->finish();
            });
            const qint64 measured = co_await future;
            co_return measured;
        });
        window.show();
        // Waits for the list only. catalogueSettled() could not become true here, because the
        // sizes are still held back in pending.
        QTRY_COMPARE(content->sidebar()->content(), AppListView::Content::list);
        const QString alpha = fixture.path(u"root/Applications/Alpha.app"_s);
        const QString beta = fixture.path(u"root/Applications/Beta.app"_s);

        content->setSelectedAppID(alpha);
        QCOMPARE(selectedRowPath(*content), alpha);
        content->setSelectedAppID(beta);
        content->setSelectedAppID(alpha);
        // Going back to Alpha builds a third screen; the first Alpha screen is not kept for reuse.
        QCOMPARE(built, (QStringList {alpha, beta, alpha}));
        QTRY_VERIFY(!screens.at(0) && !screens.at(1)); // the earlier screens are gone
        RecordingScreen *current = screens.at(2);
        QVERIFY(current);
        QCOMPARE(content->detailScreen(), current);
        // No closure in pending has run yet, so the record cannot have a size. This makes sure
        // that the size seen below came through updateApp().
        QVERIFY(!current->shown.bundleSizeBytes);

        // The measured size reaches the same screen.
        while (!pending.isEmpty())
            pending.takeFirst()();
        QTRY_VERIFY(current->shown.bundleSizeBytes.has_value());
        // The same rule as in the replaced measurement: the length of the path times 1000.
        QCOMPARE(*current->shown.bundleSizeBytes, alpha.size() * qint64(1000));
        QVERIFY(current->updates >= 1);

        // The task is kept and awaited only after the held sizes have been let through. A refresh
        // that waits for its measurements could not end before that, and awaiting it here would
        // block the test.
        auto refresh = content->listViewModel()->refresh();
        QTRY_VERIFY(!content->listViewModel()->isLoading());
        while (!pending.isEmpty())
            pending.takeFirst()();
        test::await(std::move(refresh));
        // Still the three screens from the selections above: neither the size nor the refresh has
        // built another.
        QCOMPARE(built.size(), 3);
        QCOMPARE(content->detailScreen(), current);
    }

    // The bundle stays on disk throughout, so the row goes because of the screen's signal and not
    // because a new scan failed to find it.
    void uninstallRemovesTheRowAndTheSelection()
    {
        Fixture fixture;
        MainWindow window;
        ContentView *content = window.contentView();
        QPointer<RecordingScreen> screen;
        content->setDetailScreenFactory([&](const InstalledApp &app) {
            screen = new RecordingScreen(app);
            return screen.data();
        });
        window.show();
        QTRY_VERIFY(catalogueSettled(*content));
        const QString gamma = fixture.path(u"root/Applications/Gamma.app"_s);
        clickRow(*content, gamma);
        QVERIFY(screen);
        // The content view reacts while the screen's own signal is still being emitted, so it may
        // take the screen out of view at once but must not delete it until control has left it.
        // That is why the checks below are immediate and only the last one, for the deletion, is
        // retried.
        Q_EMIT screen->uninstalled(); // the screen signals from inside itself
        QCOMPARE(listedPaths(*content).contains(gamma), false);
        QCOMPARE(content->listViewModel()->apps().size(), 2);
        QCOMPARE(content->selectedAppID(), std::nullopt);
        QCOMPARE(content->detailScreen(), nullptr);
        QVERIFY(content->detailPlaceholder()->isVisible());
        QCOMPARE(content->detailPlaceholder()->titleText(), localized(u"detail.empty.title"_s));
        QTRY_VERIFY(!screen);
    }

    // Checks when the search for related files can reuse the identifiers the catalogue has already
    // read and when it has to walk the disk itself.
    void selectionTakesTheCatalogueReadingWhileItHolds_data()
    {
        QTest::addColumn<QString>("reading");
        QTest::addColumn<int>("walks"); // made for the selection's search

        // Nothing has changed on disk since the reading, so the selection's search needs no walk
        // of its own.
        QTest::newRow("fresh") << u"fresh"_s << 0;
        // Late.app is added after the reading, which then no longer matches the Applications
        // folder, so one more walk is expected.
        QTest::newRow("an application installed since") << u"stale"_s << 1;
        // The selection is made before the window is shown, when there is no reading to take over
        // yet.
        QTest::newRow("selected before the catalogue read anything") << u"none"_s << 1;
    }

    void selectionTakesTheCatalogueReadingWhileItHolds()
    {
        QFETCH(QString, reading);
        QFETCH(int, walks);

        Fixture fixture;
        QThread::msleep(250); // file times this close to a reading cannot vouch for it
        MainWindow window;
        ContentView *content = window.contentView();
        const QString beta = fixture.path(u"root/Applications/Beta.app"_s);
        // The counter belongs to the whole process and includes earlier tests, so only the
        // difference counts. One walk is the window's own refresh: in the "stale" case the counter
        // rises by 2, and 2 - 1 leaves the 1 walk expected for the selection.
        const int walksBefore = CatalogScan::identifierWalkCount();
        if (reading == u"none"_s) {
            // No scan has filled the list yet, so the record is added by hand. The selection then
            // finds an application to show and starts its search before the window appears.
            content->listViewModel()->addOrFind(InstalledApp::fromBundle(beta));
            content->setSelectedAppID(beta);
        }
        window.show();
        // Both waits are needed: the identifiers and the sizes are separate results, and the walk
        // of the refresh has to be over before the selection's own is counted.
        QTRY_VERIFY(content->listViewModel()->installedIdentifiers());
        QTRY_VERIFY(catalogueSettled(*content));
        if (reading == u"stale"_s)
            QVERIFY(fixture.tree.makeBundle(u"root/Applications/Late.app"_s,
                                            {{u"CFBundleIdentifier"_s, u"com.example.late"_s}}));
        content->setSelectedAppID(beta);
        // No factory is set in this test, so the content view builds its regular screen.
        auto *screen = qobject_cast<RelatedFilesView *>(content->detailScreen());
        QVERIFY(screen);
        // The count is taken at the end, so the search must have finished by then or its walk
        // might not be included.
        QTRY_VERIFY(!screen->viewModel()->isScanning());
        QCOMPARE(screen->content(), RelatedFilesView::Content::list);
        // The window's own refresh reads once.
        QCOMPARE(CatalogScan::identifierWalkCount() - walksBefore - 1, walks);
    }

    void drops_data()
    {
        QTest::addColumn<QStringList>("dropped"); // relative to the fixture, or a web link
        // Tells only whether the drag was of a kind the window takes. A file URL that turns out
        // not to be a usable bundle is accepted here and still selects nothing.
        QTest::addColumn<bool>("accepted"); // the drop was taken at all
        QTest::addColumn<QString>("selected"); // the bundle selected afterwards; empty: none
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("firstRow");

        const QString alpha = u"root/Applications/Alpha.app"_s;
        const QString delta = u"root/Volumes/Disk/Delta.app"_s;
        // Only the first of the two is taken: the three scanned rows and Delta make 4, with Delta
        // on top.
        QTest::newRow("two bundles at once")
            << QStringList {delta, u"root/Volumes/Disk/Epsilon.app"_s} << true << delta << 4 << delta;
        // A listed application is just selected. The count stays 3 and Alpha stays first, as Beta
        // is not moved to the top.
        QTest::newRow("already listed") << QStringList {u"root/Applications/Beta.app"_s} << true
                                        << u"root/Applications/Beta.app"_s << 3 << alpha;
        QTest::newRow("from a disk image") << QStringList {delta} << true << delta << 4 << delta;
        // The slash has to be removed before the path is used, because the expected selection is
        // Delta's path without it.
        QTest::newRow("folder URL with a slash") << QStringList {delta + u'/'} << true << delta << 4 << delta;
        QTest::newRow("no Info.plist") << QStringList {u"root/Volumes/Disk/Bare.app"_s} << true
                                       << u"root/Volumes/Disk/Bare.app"_s << 4 << u"root/Volumes/Disk/Bare.app"_s;
        // The extension is compared with regard to case, so .APP does not count as a bundle.
        QTest::newRow("upper-case extension")
            << QStringList {u"root/Volumes/Disk/Shout.APP"_s} << true << QString() << 3 << alpha;
        QTest::newRow("plain document") << QStringList {u"root/Volumes/Disk/notes.txt"_s} << true << QString() << 3
                                        << alpha;
        QTest::newRow("own bundle") << QStringList {u"root/Own/Kestrune.app"_s} << true << QString() << 3 << alpha;
        QTest::newRow("own bundle through a link")
            << QStringList {u"root/Volumes/Disk/Link.app"_s} << true << QString() << 3 << alpha;
        // Only the first URL is looked at. The usable bundle behind the refused document is not
        // picked up in its place.
        QTest::newRow("refused bundle first")
            << QStringList {u"root/Volumes/Disk/notes.txt"_s, delta} << true << QString() << 3 << alpha;
        // The only row whose drag is refused outright, as it has no file URL.
        QTest::newRow("web link") << QStringList {u"https://example.com/Tool.app"_s} << false << QString() << 3
                                  << alpha;
    }
    void drops()
    {
        QFETCH(QStringList, dropped);
        QFETCH(bool, accepted);
        QFETCH(QString, selected);
        QFETCH(int, rows);
        QFETCH(QString, firstRow);

        Fixture fixture;
        MainWindow window;
        ContentView *content = window.contentView();
        window.show();
        QTRY_VERIFY(catalogueSettled(*content));
        // The order after the scan, used below to show that a refused or already listed bundle
        // changes nothing and that a refresh drops the added row.
        const QStringList before = listedPaths(*content);

        QStringList paths;
        for (const QString &item : dropped)
            paths.append(item.startsWith(u"http"_s) ? item : fixture.path(item));
        // Must outlive both events, which keep only a pointer to the data.
        std::unique_ptr<QMimeData> data(fileDrag(paths));
        const QPoint centre = content->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(content, &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        QCOMPARE(content->isDropTargeted(), accepted);
        // Sent even when the enter event was refused, to check that the drop handler makes the
        // same decision by itself.
        QDropEvent drop(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(content, &drop);
        QCOMPARE(drop.isAccepted(), accepted);
        QVERIFY(!content->isDropTargeted());
        QVERIFY(!content->dropHighlight()->isVisible());

        if (selected.isEmpty()) {
            // That nothing happens cannot be waited for, so the event loop gets two turns in which
            // work queued by the drop could still run.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QCOMPARE(content->selectedAppID(), std::nullopt);
            QCOMPARE(listedPaths(*content), before);
            return;
        }
        const QString selectedPath = fixture.path(selected);
        // Retried because the drop event may return before the bundle has been read and selected.
        QTRY_COMPARE(content->selectedAppID(), std::optional<QString>(selectedPath));
        QCOMPARE(content->listViewModel()->apps().size(), rows);
        QCOMPARE(listedPaths(*content).first(), fixture.path(firstRow));
        QCOMPARE(selectedRowPath(*content), selectedPath);
        QVERIFY(content->detailScreen());
        // The bundle was listed before, so there is no new row, no size to wait for and nothing
        // for a refresh to remove.
        if (rows == before.size()) {
            QCOMPARE(listedPaths(*content), before); // the order is kept
            return;
        }
        // A new row: its size is measured, and it stays unique.
        QTRY_VERIFY(content->listViewModel()->app(selectedPath)->bundleSizeBytes.has_value());
        // Compared with a fresh measurement instead of a constant, since allocated sizes depend on
        // the file system's block size.
        QCOMPARE(*content->listViewModel()->app(selectedPath)->bundleSizeBytes, DiskUsage::allocatedSize(selectedPath));
        QCOMPARE(listedPaths(*content).count(selectedPath), 1);
        // Without an Info.plist the name comes from the folder, "Bare.app" giving "Bare", and the
        // version stays unset.
        if (selected.endsWith(u"Bare.app"_s)) {
            QCOMPARE(content->listViewModel()->apps().first().name, u"Bare"_s);
            QCOMPARE(content->listViewModel()->apps().first().version, std::nullopt);
        }

        // A later refresh brings back what the scan finds: the dropped bundle is gone again.
        test::await(content->listViewModel()->refresh());
        QCOMPARE(listedPaths(*content), before);
        // The dropped bundle still exists on disk but is no longer listed, and a path without a
        // row shows the placeholder.
        QCOMPARE(content->detailScreen(), nullptr);
        QVERIFY(content->detailPlaceholder()->isVisible());
    }

    // Only drags of file URLs light the window up; the highlight lets clicks through.
    void dropHighlight()
    {
        Fixture fixture;
        MainWindow window;
        ContentView *content = window.contentView();
        window.show();
        QTRY_VERIFY(catalogueSettled(*content));

        // Text that looks like a bundle's name, to show that the kind of data decides and not what
        // it says.
        QMimeData text;
        text.setText(u"Delta.app"_s);
        QDragEnterEvent textEnter(content->rect().center(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(content, &textEnter);
        QVERIFY(!textEnter.isAccepted());
        QVERIFY(!content->isDropTargeted());
        QVERIFY(!content->dropHighlight()->isVisible());

        std::unique_ptr<QMimeData> files(fileDrag({fixture.path(u"root/Volumes/Disk/Delta.app"_s)}));
        // Created after the refused text drag, so that it counts only the changes made by the file
        // drag.
        QSignalSpy targeted(content, &ContentView::isDropTargetedChanged);
        QDragEnterEvent enter(content->rect().center(), Qt::CopyAction, files.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(content, &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(content->isDropTargeted());
        DropHighlightView *highlight = content->dropHighlight();
        QVERIFY(highlight->isVisible());
        QCOMPARE(highlight->geometry(), content->rect());
        QVERIFY(highlight->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(highlight->hintText(), localized(u"drop.hint"_s));
        QListView *list = content->sidebar()->listView();
        // childAt() expects coordinates of the content view, so the middle of the list is mapped
        // to them first.
        const QPoint inList = list->viewport()->mapTo(content, list->viewport()->rect().center());
        // childAt() passes over widgets that are transparent for mouse events, so it finds the
        // list although the highlight lies on top and covers the whole view.
        QCOMPARE(content->childAt(inList), list->viewport());

        QDragMoveEvent move(content->rect().center() + QPoint(5, 5), Qt::CopyAction, files.get(), Qt::LeftButton,
                            Qt::NoModifier);
        QApplication::sendEvent(content, &move);
        // Moves have to be accepted as well as the enter event, because Qt offers a drop only
        // where the last move was accepted.
        QVERIFY(move.isAccepted());
        QDragLeaveEvent leave;
        QApplication::sendEvent(content, &leave);
        QVERIFY(!content->isDropTargeted());
        QVERIFY(!highlight->isVisible());
        // One change on entering and one on leaving. The move in between must not report another.
        QCOMPARE(targeted.size(), 2);
    }

    // Ends the sheet in three ways, by Escape, by its button and by closing its window. Each time
    // showingOrphans() must turn false at once, while the sheet itself may be deleted a little
    // later.
    void orphansSheet()
    {
        Fixture fixture;
        MainWindow window;
        AppListView *sidebar = window.contentView()->sidebar();
        // Held from before show() until the first sheet has closed, so that the whole first
        // presentation takes place during a scan.
        test::PoolGate gate(platform::userInitiatedPool());
        window.show();
        QVERIFY(window.contentView()->listViewModel()->isLoading());
        // The button works during a scan.
        QVERIFY(sidebar->orphansAction()->isEnabled());
        sidebar->orphansAction()->trigger();
        QVERIFY(sidebar->showingOrphans());
        // Becomes null when the sheet is deleted, which is how the test sees that a closed sheet
        // does not linger.
        QPointer<SheetDialog> sheet = sidebar->orphansSheet();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->parentWidget(), &window);
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->content()->findChild<QLabel *>(u"title"_s)->text(), localized(u"orphans.title"_s));
        auto *close = sheet->content()->findChild<QPushButton *>(u"closeButton"_s);
        QCOMPARE(close->text(), localized(u"orphans.close"_s));

        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(!sidebar->showingOrphans());
        QTRY_VERIFY(!sheet);
        gate.open();

        sidebar->orphansAction()->trigger();
        // The first sheet was deleted, so the pointer has to be fetched again for each
        // presentation.
        sheet = sidebar->orphansSheet();
        QTRY_VERIFY(sheet && sheet->isVisible());
        sheet->content()->findChild<QPushButton *>(u"closeButton"_s)->click();
        QVERIFY(!sidebar->showingOrphans());
        QTRY_VERIFY(!sheet);

        // Closing the sheet's window ends the presentation as well.
        sidebar->setShowingOrphans(true);
        sheet = sidebar->orphansSheet();
        QTRY_VERIFY(sheet && sheet->isVisible());
        sheet->close();
        QVERIFY(!sidebar->showingOrphans());
        QTRY_VERIFY(!sheet);
    }

    // Every command of the window works from the keyboard: F5 and Ctrl+R refresh, Ctrl+L opens
    // the leftovers, Delete and Ctrl+Backspace start moving the selected application to the Trash
    // (through the confirmation), and Tab reaches the tool row's buttons.
    void keyboardCommands()
    {
        Fixture fixture;
        MainWindow window;
        ContentView *content = window.contentView();
        AppListView *sidebar = content->sidebar();
        window.show();
        // Shortcuts reach only the active window, so keys sent earlier could get lost.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(catalogueSettled(*content));

        for (const QKeySequence &key : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
            // A new spy for each key, so that a refresh caused by the first key cannot count for
            // the second.
            QSignalSpy loading(content->listViewModel(), &AppListViewModel::isLoadingChanged);
            QTest::keySequence(&window, key);
            QVERIFY2(!loading.isEmpty(), qPrintable(key.toString()));
            // The refresh action is disabled while a scan runs, so the second key would do nothing
            // if it came too early.
            QTRY_VERIFY(catalogueSettled(*content));
        }

        QTest::keySequence(&window, QKeySequence(Qt::CTRL | Qt::Key_L));
        QVERIFY(sidebar->showingOrphans());
        QTRY_VERIFY(sidebar->orphansSheet() && sidebar->orphansSheet()->isVisible());
        QTest::keyClick(sidebar->orphansSheet(), Qt::Key_Escape);
        QTRY_VERIFY(!sidebar->orphansSheet());
        // The sheet was the active window until now; without this the following shortcuts might
        // not reach the main window.
        window.activateWindow();

        // Nothing selected: nothing to move.
        QVERIFY(!content->moveToTrashAction()->isEnabled());
        content->setSelectedAppID(fixture.path(u"root/Applications/Alpha.app"_s));
        auto *screen = qobject_cast<RelatedFilesView *>(content->detailScreen());
        QVERIFY(screen);
        // The button is enabled only some time after the selection, and the Trash action is
        // checked once it is.
        QTRY_VERIFY(screen->removeButton()->isEnabled());
        QVERIFY(content->moveToTrashAction()->isEnabled());
        QVERIFY(QTest::qWaitForWindowActive(&window));
        for (const QKeySequence &key : {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_Backspace)}) {
            QTest::keySequence(&window, key);
            QVERIFY2(screen->showingConfirmation(), qPrintable(key.toString()));
            QTRY_VERIFY(screen->confirmationSheet() && screen->confirmationSheet()->isVisible());
            // Escape backs out of the confirmation, so the second key starts from the same state
            // and nothing is moved; the check after the loop confirms that the bundle still
            // exists.
            QTest::keyClick(screen->confirmationSheet(), Qt::Key_Escape);
            QTRY_VERIFY(!screen->confirmationSheet());
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
        }
        QVERIFY(QFileInfo::exists(fixture.path(u"root/Applications/Alpha.app"_s)));

        // The tool row's buttons take the focus from Tab.
        for (QAction *action : {sidebar->orphansAction(), sidebar->refreshAction()}) {
            QWidget *button = sidebar->toolBar()->widgetForAction(action);
            QVERIFY(button);
            // Whether Tab stops at a tool button depends on its focus policy, so each button is
            // checked on its own before the walk below.
            QVERIFY(button->focusPolicy() & Qt::TabFocus);
        }
        sidebar->listView()->setFocus(Qt::OtherFocusReason);
        QWidget *refresh = sidebar->toolBar()->widgetForAction(sidebar->refreshAction());
        // The number of stops between the list and the button is left open. The limit of 12 ends
        // the loop if Tab never reaches it, and the comparison below then fails.
        for (int tabs = 0; tabs < 12 && QApplication::focusWidget() != refresh; ++tabs)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), refresh);
        QSignalSpy loading(content->listViewModel(), &AppListViewModel::isLoadingChanged);
        // Space presses the focused button, which proves that it can be used from the keyboard as
        // well as reached.
        QTest::keyClick(refresh, Qt::Key_Space);
        QVERIFY(!loading.isEmpty());
        QTRY_VERIFY(catalogueSettled(*content));
    }

    // An open window follows the interface language at once.
    void followsTheLanguage()
    {
        Fixture fixture;
        installLanguageChangeBroadcast();
        MainWindow window;
        window.show();
        QTRY_COMPARE(window.contentView()->sidebar()->content(), AppListView::Content::list);
        AppSettings::shared().setLanguage(AppLanguage::french);
        // Runs also when a check below fails and returns early. The language belongs to the shared
        // settings, so French would otherwise carry over into later tests.
        const auto restore = qScopeGuard([] { AppSettings::shared().setLanguage(AppLanguage::english); });
        AppListView *sidebar = window.contentView()->sidebar();
        QCOMPARE(sidebar->refreshAction()->text(), localized(u"applist.refresh"_s));
        // Comparing with localized() alone would also pass if both texts had stayed English. The
        // literal French word proves that the language really changed.
        QCOMPARE(sidebar->refreshAction()->text(), u"Actualiser"_s);
        QCOMPARE(sidebar->orphansAction()->toolTip(), localized(u"orphans.toolbar.help"_s));
        QCOMPARE(window.contentView()->detailPlaceholder()->titleText(), localized(u"detail.empty.title"_s));
        QCOMPARE(window.contentView()->dropHighlight()->hintText(), localized(u"drop.hint"_s));
    }

    // The onboarding covers every main window while it is not completed and closes everywhere at
    // once; Return moves through it inside the sheet.
    void onboardingInTwoWindows()
    {
        Fixture fixture;
        AppSettings::shared().setHasCompletedOnboarding(false);
        MainWindow first;
        MainWindow second;
        first.show();
        second.show();
        QTRY_VERIFY(first.contentView()->onboardingSheet() && first.contentView()->onboardingSheet()->isVisible());
        QTRY_VERIFY(second.contentView()->onboardingSheet() && second.contentView()->onboardingSheet()->isVisible());
        // Both windows get a sheet of their own, and the QPointers show later that both are
        // deleted.
        QPointer<SheetDialog> sheet1 = first.contentView()->onboardingSheet();
        QPointer<SheetDialog> sheet2 = second.contentView()->onboardingSheet();
        QCOMPARE(sheet1->parentWidget(), &first);
        QCOMPARE(sheet1->windowModality(), Qt::WindowModal);
        auto *onboarding = qobject_cast<OnboardingView *>(sheet1->content());
        QVERIFY(onboarding);
        QCOMPARE(onboarding->step(), 0);
        QCOMPARE(onboarding->stepCount(), 3);

        QTest::keyClick(sheet1, Qt::Key_Return);
        QCOMPARE(onboarding->step(), 1);
        // Skipping leads to the last step, here from 1 to 2, and does not complete the onboarding
        // by itself.
        onboarding->skipButton()->click();
        QCOMPARE(onboarding->step(), 2);
        QVERIFY(!AppSettings::shared().hasCompletedOnboarding());
        // The step belongs to each sheet: the second is still at 0 after the first has reached 2.
        // Only the completed flag is shared.
        QCOMPARE(qobject_cast<OnboardingView *>(sheet2->content())->step(), 0);
        // On the last step Return completes the onboarding. The flag changes in the shared
        // settings, which is why the sheet in the other window closes too.
        QTest::keyClick(sheet1, Qt::Key_Return);
        QVERIFY(AppSettings::shared().hasCompletedOnboarding());
        QTRY_VERIFY(!sheet1 && !sheet2);
        QCOMPARE(first.contentView()->onboardingSheet(), nullptr);
        QCOMPARE(second.contentView()->onboardingSheet(), nullptr);
    }

    // The onboarding sits in the middle of its window, also when the window is placed (or moved)
    // only after the sheet came up.
    void onboardingCentredOnItsWindow()
    {
        Fixture fixture;
        AppSettings::shared().setHasCompletedOnboarding(false);
        // The onboarding is never completed in this test, so the flag is set again at the end,
        // also after a failed check.
        const auto restore = qScopeGuard([] { AppSettings::shared().setHasCompletedOnboarding(true); });
        MainWindow window;
        window.move(0, 0);
        window.show();
        QTRY_VERIFY(window.contentView()->onboardingSheet() && window.contentView()->onboardingSheet()->isVisible());
        SheetDialog *sheet = window.contentView()->onboardingSheet();
        // Distance between the two centres, across plus down. One pixel off in each direction
        // gives 2, the most that is allowed, which leaves room for the rounding of odd sizes.
        const auto offCentre = [&] {
            const QPoint delta = sheet->frameGeometry().center() - window.frameGeometry().center();
            return delta.manhattanLength();
        };
        QTRY_VERIFY2(offCentre() <= 2, qPrintable(QString::number(offCentre())));
        window.move(340, 210);
        QTRY_VERIFY2(offCentre() <= 2, qPrintable(QString::number(offCentre())));
        // Growing the window moves its centre as well, so the sheet has to follow a resize and not
        // only a move.
        window.resize(1100, 760);
        QTRY_VERIFY2(offCentre() <= 2, qPrintable(QString::number(offCentre())));
    }

    // Escape (any dismissal) completes the onboarding too; presented again, it starts afresh.
    void onboardingDismissalCompletesIt()
    {
        Fixture fixture;
        AppSettings::shared().setHasCompletedOnboarding(false);
        MainWindow window;
        window.show();
        QTRY_VERIFY(window.contentView()->onboardingSheet() && window.contentView()->onboardingSheet()->isVisible());
        QPointer<SheetDialog> sheet = window.contentView()->onboardingSheet();
        // Moves on from the first step before the sheet is dismissed, so that finding step 0 later
        // shows a fresh start.
        qobject_cast<OnboardingView *>(sheet->content())->defaultButton()->click();
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(AppSettings::shared().hasCompletedOnboarding());
        QTRY_VERIFY(!sheet);

        // The window is already open: clearing the flag alone has to bring the sheet up again.
        AppSettings::shared().setHasCompletedOnboarding(false);
        QTRY_VERIFY(window.contentView()->onboardingSheet() && window.contentView()->onboardingSheet()->isVisible());
        sheet = window.contentView()->onboardingSheet();
        QCOMPARE(qobject_cast<OnboardingView *>(sheet->content())->step(), 0);
        // Closing the sheet's window counts as a dismissal just as Escape does, so the flag is set
        // here too.
        sheet->close();
        QVERIFY(AppSettings::shared().hasCompletedOnboarding());
        QTRY_VERIFY(!sheet);

        // With the flag stored, a new window shows no sheet.
        MainWindow later;
        later.show();
        QVERIFY(QTest::qWaitForWindowExposed(&later));
        // Lets a sheet that was only queued for showing come up, so that the check for none is not
        // made too early.
        QCoreApplication::processEvents();
        QCOMPARE(later.contentView()->onboardingSheet(), nullptr);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included below, after the definition.
KESTRUNE_WIDGET_TEST_MAIN(ContentViewTest)
#include "tst_contentview.moc"
