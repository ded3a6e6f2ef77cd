/*
 * Drives real removal views over a temporary tree of bundles and library items, and grabs each
 * view once it has been brought to the wanted state. initTestCase builds one tree and one app that
 * the related-files tests share, so bundles added by one test stay there for those that run after
 * it; leftovers builds a tree of its own. States that normally pass quickly, such as scanning or
 * zapping, are held still by closing a gate on a thread pool before the work is queued. Other
 * states are reached by calling the view's setters or replacing its model's list, after settled()
 * has seen the search end.
 */
#include "base/appsettings.h"
#include "catalogue/applistviewmodel.h"
#include "platform/pools.h"
#include "removalfixture.h"
#include "screenshots.h"
#include "support/widgettestmain.h"
#include "ui/adminrequiredpromptview.h"
#include "ui/applistview.h"
#include "ui/confirmzapview.h"
#include "ui/contentview.h"
#include "ui/fulldiskaccesspromptview.h"
#include "ui/mainwindow.h"
#include "ui/orphanfilesview.h"
#include "ui/relatedfilelistmodel.h"
#include "ui/relatedfilerow.h"
#include "ui/relatedfilesview.h"
#include "ui/sheetdialog.h"

#include <unistd.h>

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionViewItem>

using namespace Qt::StringLiterals;
using namespace kestrune;
using Owner = test::RemovalTree::Owner;

// Writes pictures of the related-files screen, its sheet and alerts, and the leftovers sheet in
// each of their states into <build>/screenshots/, for people to look at.

namespace {

// Makes an unticked entry by hand with isAccessRestricted set, so a test can show an unreadable
// item without taking read permission away from anything on disk. Nothing is created at the path.
RelatedFile restricted(const QString &path, RelatedFile::Kind kind)
{
    RelatedFile file {};
    file.path = path;
    file.kind = kind;
    file.isSelected = false;
    file.matchConfidence = RelatedFile::MatchConfidence::exact;
    file.isAccessRestricted = true;
    file.requiresAdmin = false;
    return file;
}

// Waits until the screen's search has ended and its icons are drawn.
bool settled(RelatedFilesView &view)
{
    // Without an exposed window there is nothing worth waiting for, so the caller's QVERIFY fails
    // at once.
    if (!QTest::qWaitForWindowExposed(&view))
        return false;
    QElapsedTimer waited;
    waited.start();
    // Polls through the event loop, because results from the worker threads can only reach the
    // view while events are being handled. The 30 second limit keeps a stuck search from hanging
    // the run.
    while (view.viewModel()->isScanning() && waited.elapsed() < 30000)
        QTest::qWait(10);
    QTest::qWait(50);
    // Reads the state again, so running out of time gives false while a search that ended in time
    // gives true.
    return !view.viewModel()->isScanning();
}

} // namespace

class RemovalScreenshotsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::RemovalTree> m_tree;
    // Shared by several tests, which copy it before changing a field.
    InstalledApp m_app;

    // Related items of every sort for com.velmora.notes.
    void buildItems()
    {
        // A QVERIFY that fails in here leaves only this helper. initTestCase carries on to its
        // end, but Qt Test then runs none of the test functions because the failure is recorded.
        const test::RemovalTree &tree = *m_tree;
        QVERIFY(tree.create(u"~/Library/Application Support/com.velmora.notes/Notes.sqlite"_s, 18'400'000));
        QVERIFY(tree.create(u"~/Library/Caches/com.velmora.notes/Cache.db"_s, 3'150'000));
        QVERIFY(tree.create(u"~/Library/Preferences/com.velmora.notes.plist"_s, 2'000));
        QVERIFY(tree.create(u"~/Library/Saved Application State/com.velmora.notes.savedState/windows.plist"_s, 9'000));
        QVERIFY(tree.create(u"~/Library/Containers/com.velmora.notes/Data/Library/Preferences/store.plist"_s, 420'000));
        QVERIFY(tree.create(u"~/Library/Group Containers/group.com.velmora.notes.shared/Library/Caches/a"_s, 77'000));
        QVERIFY(tree.create(u"~/Library/Logs/Velmora Notes/notes.log"_s, 12'000));
        QVERIFY(tree.create(u"~/Library/HTTPStorages/com.velmora.notes/httpstorages.sqlite"_s, 36'000));
        // The agent's program lies inside the bundle, so m_app must be filled in before buildItems
        // is called.
        QVERIFY(tree.createAgent(u"~/Library/LaunchAgents/com.velmora.notes.sync.plist"_s, u"com.velmora.notes.sync"_s,
                                 m_app.path + u"/Contents/MacOS/Velmora Notes"_s));
        // This item and the daemon below belong to the machine-wide /Library, unlike those above,
        // which start from ~.
        QVERIFY(tree.create(u"/Library/Application Support/com.velmora.notes/license.dat"_s, 4'000));
        QVERIFY(tree.createAgent(u"/Library/LaunchDaemons/com.velmora.notes.helper.plist"_s,
                                 u"com.velmora.notes.helper"_s,
                                 u"/Library/PrivilegedHelperTools/com.velmora.notes.helper"_s));
    }

    // A failed save is recorded against the running test but returns only from this helper, so the
    // test goes on to its remaining pictures.
    void shoot(RelatedFilesView &view, const QString &name) { QVERIFY(test::saveScreenshot(view.grab(), name)); }

private Q_SLOTS:
    void initTestCase()
    {
        QCursor::setPos(4000, 4000); // nothing drawn hovered
        AppSettings::shared().setHasCompletedOnboarding(true);
        m_tree = std::make_unique<test::RemovalTree>();
        m_app = m_tree->makeBundle(u"/Applications/Velmora Notes.app"_s, u"Velmora Notes"_s, u"com.velmora.notes"_s,
                                   Owner::user, u"/bin/sleep"_s, QColor(240, 170, 30));
        // Assigned, not measured, so the figure does not depend on the small bundle that
        // makeBundle writes.
        m_app.bundleSizeBytes = 86'400'000;
        buildItems();
        const struct
        {
            const char16_t *name;
            QColor colour;
        } others[] = {{u"Calendar", QColor(220, 60, 50)},
                      {u"Keynote", QColor(40, 110, 220)},
                      {u"Maps", QColor(60, 170, 90)},
                      {u"Preview", QColor(60, 120, 200)}};
        // Path and identifier both come from the name: "Calendar" gives /Applications/Calendar.app
        // and com.example.calendar.
        for (const auto &other : others) {
            const QString name = QString::fromUtf16(other.name);
            m_tree->makeBundle(u"/Applications/"_s + name + u".app"_s, name, u"com.example."_s + name.toLower(),
                               Owner::user, u"/bin/sleep"_s, other.colour);
        }
    }

    void cleanupTestCase() { m_tree.reset(); }

    void relatedScanning()
    {
        // Both gates must be closed before the view exists, or its search could finish before the
        // grab. They are also declared first so that the view is destroyed before either gate
        // goes.
        test::PoolGate userWork(platform::userInitiatedPool());
        test::PoolGate utilityWork(platform::utilityPool());
        RelatedFilesView view(m_app);
        view.resize(640, 560);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // settled() is no use here, since the held search would make it wait out its limit and
        // return false. A fixed pause lets the scanning state be painted instead.
        QTest::qWait(150);
        shoot(view, u"related-scanning"_s);
    }

    // The list with sizes and marks; one item unticked.
    void relatedList()
    {
        RelatedFilesView view(m_app);
        view.resize(640, 640);
        view.show();
        QVERIFY(settled(view));
        // An item's path serves as its id. The item is the whole log folder, not the notes.log
        // inside it, and it can only be unticked once the search has put it in the list.
        view.viewModel()->setSelected(m_tree->path(u"~/Library/Logs/Velmora Notes"_s), false);
        shoot(view, u"related-list"_s);

        // A copy, so that m_app keeps its size for later tests. An empty optional stands for a
        // size not yet known, which is different from zero.
        InstalledApp unmeasured = m_app;
        unmeasured.bundleSizeBytes.reset();
        RelatedFilesView measuring(unmeasured);
        measuring.resize(640, 400);
        measuring.show();
        QVERIFY(settled(measuring));
        shoot(measuring, u"related-bundle-size-unknown"_s);
    }

    // Both banners: a bundle the superuser owns, and two items the program could not read.
    void relatedBanners()
    {
        if (::geteuid() != 0)
            QSKIP("only the superuser can make a bundle the superuser owns");
        // Carries the same identifier as m_app, so the items made by buildItems belong to this
        // bundle too.
        const InstalledApp app = m_tree->makeBundle(u"/Applications/Locked.app"_s, u"Locked"_s, u"com.velmora.notes"_s,
                                                    Owner::superuser, u"/bin/sleep"_s, QColor(120, 80, 200));
        RelatedFilesView view(app);
        view.resize(640, 640);
        view.show();
        QVERIFY(settled(view));
        // Works on a copy of the search result and hands it back whole. Inserting at index 2 needs
        // at least two found items; the second insertion at 3 then lands directly after the first.
        QList<RelatedFile> files = view.viewModel()->relatedFiles();
        files.insert(
            2,
            restricted(m_tree->path(u"~/Library/Containers/com.velmora.notes.widget"_s), RelatedFile::Kind::container));
        files.insert(3,
                     restricted(m_tree->path(u"~/Library/Group Containers/group.com.velmora.sync"_s),
                                RelatedFile::Kind::groupContainer));
        view.viewModel()->setRelatedFiles(files);
        // Checked without a retry, so both prompts have to be up to date by the time
        // setRelatedFiles returns.
        QVERIFY(view.adminPrompt()->isVisible());
        QVERIFY(view.fullDiskAccessPrompt()->isVisible());
        QTest::qWait(50);
        shoot(view, u"related-banners"_s);

        // Keeps indexes 0 to 2: two found items and the container entry. The group container at
        // index 3 drops out, leaving one restricted item.
        view.viewModel()->setRelatedFiles(files.mid(0, 3));
        QTest::qWait(50);
        shoot(view, u"related-banner-one-restricted"_s);
    }

    void relatedSystemAndEmpty()
    {
        InstalledApp chess = m_tree->makeBundle(u"/System/Applications/Chess.app"_s, u"Chess"_s, u"com.apple.chess"_s,
                                                Owner::user, u"/bin/sleep"_s, QColor(90, 90, 90));
        chess.bundleSizeBytes = 8'700'000;
        QVERIFY(m_tree->create(u"~/Library/Containers/com.apple.chess/Data/state"_s, 64'000));
        RelatedFilesView system(chess);
        system.resize(640, 420);
        system.show();
        QVERIFY(settled(system));
        // Removal must stay disabled for an app under /System/Applications, even though this one
        // has a related container and its bundle belongs to the user.
        QVERIFY(!system.removeButton()->isEnabled());
        shoot(system, u"related-system-app"_s);

        // No item is ever created for this identifier, which is what leaves the list empty.
        InstalledApp lonely = m_tree->makeBundle(u"/Applications/Lonely.app"_s, u"Lonely"_s, u"com.example.lonely"_s,
                                                 Owner::user, u"/bin/sleep"_s, QColor(60, 160, 160));
        lonely.bundleSizeBytes = 1'250'000;
        RelatedFilesView empty(lonely);
        empty.resize(640, 420);
        empty.show();
        QVERIFY(settled(empty));
        shoot(empty, u"related-no-items"_s);
    }

    // The confirmation sheet (short and scrolling), the three alerts and the indicator while zapping.
    void relatedDialogs()
    {
        RelatedFilesView view(m_app);
        view.resize(640, 640);
        view.show();
        QVERIFY(settled(view));

        view.setShowingConfirmation(true);
        // The sheet may not exist yet when the setter returns, so the pointer is tested before
        // visibility on every retry.
        QTRY_VERIFY(view.confirmationSheet() && view.confirmationSheet()->isVisible());
        QTest::qWait(50);
        QVERIFY(test::saveScreenshot(view.confirmationSheet()->grab(), u"confirm-sheet"_s));
        QVERIFY(test::saveScreenshot(test::windowWithSheet(view, *view.confirmationSheet(), 4),
                                     u"related-confirm-sheet"_s));
        // Closed before the ticks change, so that the next sheet is opened from the new selection.
        view.setShowingConfirmation(false);

        const QList<RelatedFile> found = view.viewModel()->relatedFiles();
        // Needs at least three found items. Unticking the first three makes the second sheet list
        // fewer than the first.
        for (int i = 0; i < 3; ++i)
            view.viewModel()->setSelected(found.at(i).id(), false);
        view.setShowingConfirmation(true);
        QTRY_VERIFY(view.confirmationSheet() && view.confirmationSheet()->isVisible());
        QTest::qWait(50);
        QVERIFY(test::saveScreenshot(view.confirmationSheet()->grab(), u"confirm-sheet-fewer"_s));
        view.setShowingConfirmation(false);

        // The alerts are raised through the view's setters, so no app has to be running or refuse
        // to quit. Each is dismissed before the next, leaving one at a time over the window.
        view.setShowingRunningAlert(true);
        QTRY_VERIFY(view.runningAlert() && view.runningAlert()->isVisible());
        QTest::qWait(50);
        QVERIFY(test::saveScreenshot(test::windowWithSheet(view, *view.runningAlert(), 4), u"related-running-alert"_s));
        view.setShowingRunningAlert(false);

        view.setShowingQuitFailedAlert(true);
        QTRY_VERIFY(view.quitFailedAlert() && view.quitFailedAlert()->isVisible());
        QTest::qWait(50);
        QVERIFY(test::saveScreenshot(test::windowWithSheet(view, *view.quitFailedAlert(), 4),
                                     u"related-quit-failed-alert"_s));
        view.setShowingQuitFailedAlert(false);

        // Handing in a summary raises the failure alert without moving anything; clearing it
        // dismisses the alert.
        view.setZapSummary(UninstallViewModel::ZapSummary {5, 2, true, 1});
        QTRY_VERIFY(view.failureAlert() && view.failureAlert()->isVisible());
        QTest::qWait(50);
        QVERIFY(test::saveScreenshot(test::windowWithSheet(view, *view.failureAlert(), 4), u"related-failure-alert"_s));
        view.setZapSummary(std::nullopt);
    }

    void relatedScrollingSheet()
    {
        // The list goes straight to ConfirmZapView, so no search runs and none of these paths need
        // exist.
        QList<RelatedFile> many;
        for (int i = 0; i < 24; ++i) {
            RelatedFile file {};
            file.path = m_tree->path(u"~/Library/Caches/com.velmora.notes.part%1"_s.arg(i));
            // Multiples of three, 0 to 21, become caches, giving 8 of those and 16 of the other
            // kind.
            file.kind = i % 3 == 0 ? RelatedFile::Kind::caches : RelatedFile::Kind::applicationSupport;
            file.isSelected = true;
            file.matchConfidence = RelatedFile::MatchConfidence::exact;
            file.isAccessRestricted = false;
            file.requiresAdmin = false;
            many.append(file);
        }
        // One much longer path among short ones shows how a row copes with it. Index 3 exists only
        // after the loop.
        many[3].path = m_tree->path(
            u"~/Library/Group Containers/group.com.velmora.notes.shared/Library/Application Support/Velmora/Notes/Store"_s);
        ConfirmZapView view(m_app, many);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(test::saveScreenshot(view.grab(), u"confirm-sheet-scrolling"_s));
    }

    void relatedZapping()
    {
        // Uses a bundle of its own because the removal really runs here, and m_app is still needed
        // by mainWindowWithScreen.
        const InstalledApp app = m_tree->makeBundle(u"/Applications/Doomed.app"_s, u"Doomed"_s, u"com.example.doomed"_s,
                                                    Owner::user, u"/bin/sleep"_s, QColor(200, 40, 60));
        QVERIFY(m_tree->create(u"~/Library/Caches/com.example.doomed/cache.db"_s, 250'000));
        RelatedFilesView view(app);
        view.resize(640, 420);
        view.show();
        QVERIFY(settled(view));
        // Closed only after settled(), since a gate on this pool could hold up the search as well.
        // From here on the move waits in the queue, so isZapping stays true for the picture.
        test::PoolGate moves(platform::userInitiatedPool());
        view.setShowingConfirmation(true);
        QTRY_VERIFY(view.confirmationSheet());
        // The click is sent by code, so the sheet only has to exist, not be visible. The cast
        // relies on the sheet's content being a ConfirmZapView.
        qobject_cast<ConfirmZapView *>(view.confirmationSheet()->content())->moveButton()->click();
        QTRY_VERIFY(!view.confirmationSheet());
        QVERIFY(view.viewModel()->isZapping());
        QTest::qWait(150);
        shoot(view, u"related-zapping"_s);
        // Lets the queued move run, then waits for its summary so that the work is over before the
        // view is destroyed.
        moves.open();
        QTRY_VERIFY_WITH_TIMEOUT(view.zapSummary().has_value(), 20000);
    }

    // The screen in its place, in the main window's detail column.
    void mainWindowWithScreen()
    {
        MainWindow window;
        window.resize(980, 640);
        window.show();
        ContentView *content = window.contentView();
        // The window fills its own app list, so the app must have appeared there before it can be
        // selected by path.
        QTRY_VERIFY(content->listViewModel()->app(m_app.path).has_value());
        content->setSelectedAppID(m_app.path);
        auto *screen = qobject_cast<RelatedFilesView *>(content->detailScreen());
        QVERIFY(screen);
        // The screen's app comes from the window's list, not from m_app with its assigned size, so
        // the size has to arrive as well as the search end.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->viewModel()->isScanning() && screen->viewModel()->app().bundleSizeBytes,
                                 30000);
        QTest::qWait(100);
        QVERIFY(test::saveScreenshot(window.grab(), u"main-related-files"_s));
    }

    void leftovers()
    {
        // Nothing is created in this tree until the scanning and empty pictures have been taken.
        test::RemovalTree tree;
        {
            // The block ends the gate's life, so the search of the next view can run. Inside it,
            // the view is destroyed before the gate.
            test::PoolGate search(platform::utilityPool());
            OrphanFilesView view({});
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            QTest::qWait(150);
            QVERIFY(test::saveScreenshot(view.grab(), u"leftovers-scanning"_s));
        }
        {
            OrphanFilesView view({});
            view.show();
            QTRY_VERIFY_WITH_TIMEOUT(view.viewModel()->hasScanned(), 30000);
            QCOMPARE(view.content(), OrphanFilesView::Content::placeholder);
            QVERIFY(test::saveScreenshot(view.grab(), u"leftovers-none"_s));
        }

        QVERIFY(tree.create(u"~/Library/Application Support/com.oldvendor.editor/Projects.db"_s, 52'000'000));
        QVERIFY(tree.create(u"~/Library/Caches/com.oldvendor.editor/Cache.db"_s, 6'100'000));
        QVERIFY(tree.create(u"~/Library/Preferences/com.oldvendor.editor.plist"_s, 3'000));
        QVERIFY(tree.create(u"~/Library/Containers/net.example.gone.widget/Data/state"_s, 180'000));
        QVERIFY(tree.create(u"~/Library/Saved Application State/org.example.viewer.savedState/w.plist"_s, 8'000));
        // The agent names a program in an Editor.app that is never created, so it points at
        // nothing.
        QVERIFY(tree.createAgent(u"~/Library/LaunchAgents/com.oldvendor.editor.updater.plist"_s,
                                 u"com.oldvendor.editor.updater"_s,
                                 tree.path(u"/Applications/Editor.app/Contents/MacOS/u"_s)));
        QWidget window;
        window.resize(820, 600);
        window.show();
        auto *view = new OrphanFilesView({});
        // Declared after window and therefore destroyed before it. open() returns straight away,
        // which lets the test work on the sheet while it is showing.
        SheetDialog sheet(view, &window);
        sheet.open();
        QTRY_VERIFY_WITH_TIMEOUT(view->viewModel()->hasScanned(), 30000);
        const QList<RelatedFile> found = view->viewModel()->files();
        // Guards the indexes 1 to 3 used below, which need four items.
        QVERIFY(found.size() >= 4);
        view->viewModel()->setSelected(found.at(1).id(), true);
        view->viewModel()->setSelected(found.at(2).id(), true);
        view->viewModel()->setSelected(found.at(3).id(), true);
        QTest::qWait(50);
        QVERIFY(test::saveScreenshot(sheet.grab(), u"leftovers-list"_s));

        // One of the ticked items goes missing, so that the alert reports both counts.
        QVERIFY(QFile::remove(found.at(3).path) || QDir(found.at(3).path).removeRecursively());
        {
            // Closed before the click so the move cannot finish, and the result alert cannot
            // appear, before the picture is taken. Leaving the block releases the work, and the
            // wait below picks up its result.
            test::PoolGate moves(platform::userInitiatedPool());
            view->removeButton()->click();
            QTest::qWait(150);
            QVERIFY(test::saveScreenshot(sheet.grab(), u"leftovers-zapping"_s));
        }
        QTRY_VERIFY_WITH_TIMEOUT(view->resultAlert() && view->resultAlert()->isVisible(), 20000);
        QTest::qWait(50);
        // The alert belongs over the sheet, so the sheet takes the place of the window in this
        // picture.
        QVERIFY(
            test::saveScreenshot(test::windowWithSheet(sheet, *view->resultAlert(), 4), u"leftovers-result-alert"_s));
        view->setSummary(std::nullopt);
    }
};

// The .moc include below is needed because a class with Q_OBJECT is declared in this .cpp and not
// in a header.
KESTRUNE_WIDGET_TEST_MAIN(RemovalScreenshotsTest)
#include "tst_removalscreenshots.moc"
