/*
 * Tests the leftovers screen end to end against a test tree of files: search, list, ticks, removal
 * to the Trash, result alert and closing. A test first creates its files, then builds a Sheet,
 * whose view starts searching, waits in scanned() and works the rows by mouse. Gates on the thread
 * pools hold the search or the moves back so that the states in between can be checked. The last
 * test opens the sheet from the main window instead, to follow its lifetime.
 */
#include "base/appsettings.h"
#include "base/localization.h"
#include "catalogue/sizetext.h"
#include "platform/localeservice.h"
#include "platform/pools.h"
#include "removalfixture.h"
#include "support/widgettestmain.h"
#include "ui/applistview.h"
#include "ui/contentunavailableview.h"
#include "ui/contentview.h"
#include "ui/mainwindow.h"
#include "ui/orphanfilesview.h"
#include "ui/progressview.h"
#include "ui/relatedfilelistmodel.h"
#include "ui/relatedfilerow.h"
#include "ui/sheetdialog.h"
#include "ui/smallprogressview.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>

using namespace Qt::StringLiterals;
using namespace kestrune;
using Summary = OrphanViewModel::Summary;

namespace {

// Formats with the locale service's locale, so expected texts hold under whatever locale the run
// has.
QString size(qint64 bytes)
{
    return sizeText(bytes, platform::LocaleService::instance().locale());
}

// The leftovers screen in a sheet over a window, counting how often it asked to be closed.
struct Sheet
{
    // The callback counts and does not close the dialog, so a test can ask for closing more than
    // once. Members are built in declared order: closed, window and view exist before the dialog
    // that is given them, and the dialog is destroyed before the window.
    Sheet() : view(new OrphanFilesView([this] { ++closed; })), dialog(view, &window)
    {
        window.resize(800, 600);
        window.show();
        dialog.open();
    }

    // Waits up to 30 seconds for a finished search. False means that the dialog did not appear in
    // time or the search did not end, so callers wrap it in QVERIFY.
    bool scanned()
    {
        if (!QTest::qWaitForWindowExposed(&dialog))
            return false;
        QElapsedTimer waited;
        waited.start();
        // qWait() keeps the event loop running, which queued results from a worker thread need in
        // order to arrive.
        while ((!view->viewModel()->hasScanned() || view->viewModel()->isScanning()) && waited.elapsed() < 30000)
            QTest::qWait(10);
        return view->viewModel()->hasScanned() && !view->viewModel()->isScanning();
    }

    void clickCheckBox(const QString &path)
    {
        // The click must hit the box of this row, so its place comes from
        // RelatedFileRow::checkBoxRect() with an option built from the view and the row's
        // visualRect(). That rectangle is in viewport coordinates, hence the click on the
        // viewport.
        const QModelIndex index = view->listModel()->index(view->listModel()->row(path));
        QStyleOptionViewItem option;
        option.initFrom(view->listView());
        option.widget = view->listView();
        option.rect = view->listView()->visualRect(index);
        QTest::mouseClick(view->listView()->viewport(), Qt::LeftButton, {},
                          RelatedFileRow::checkBoxRect(option).center());
    }

    int closed = 0;
    QWidget window;
    // Owned by the dialog once handed over, so nothing here deletes it.
    OrphanFilesView *view;
    SheetDialog dialog;
};

} // namespace

class OrphanFilesViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { AppSettings::shared().setHasCompletedOnboarding(true); }

    // The indicator while the search runs, then the placeholder; nothing to remove, zero to free.
    void nothingLeftOver()
    {
        test::RemovalTree tree;
        // Closes the pool before the view exists, so the search can't finish while the progress
        // state is being checked; open() lets it run.
        test::PoolGate search(platform::utilityPool());
        Sheet sheet;
        QVERIFY(QTest::qWaitForWindowExposed(&sheet.dialog));
        QCOMPARE(sheet.view->size(), QSize(OrphanFilesView::fixedWidth, OrphanFilesView::fixedHeight));
        QCOMPARE(sheet.view->findChild<QLabel *>(u"title"_s)->text(), localized(u"orphans.title"_s));
        QCOMPARE(sheet.view->findChild<QLabel *>(u"subtitle"_s)->text(), localized(u"orphans.subtitle"_s));
        QCOMPARE(sheet.view->closeButton()->text(), localized(u"orphans.close"_s));
        QCOMPARE(sheet.view->removeButton()->text(), localized(u"relatedfiles.remove"_s));
        QVERIFY(sheet.view->viewModel()->isScanning());
        QCOMPARE(sheet.view->content(), OrphanFilesView::Content::progress);
        QCOMPARE(sheet.view->progressView()->labelText(), localized(u"orphans.scanning"_s));
        QVERIFY(!sheet.view->removeButton()->isEnabled());

        search.open();
        QVERIFY(sheet.scanned());
        QCOMPARE(sheet.view->content(), OrphanFilesView::Content::placeholder);
        QCOMPARE(sheet.view->placeholder()->titleText(), localized(u"orphans.empty.title"_s));
        QCOMPARE(sheet.view->placeholder()->descriptionText(), localized(u"orphans.empty.description"_s));
        QCOMPARE(sheet.view->placeholder()->symbolName(), u"checkmark.circle"_s);
        QVERIFY(!sheet.view->removeButton()->isEnabled());
        QCOMPARE(sheet.view->totalLabel()->text(), localizedFormat(u"relatedfiles.total"_s, {size(0)}));
    }

    // Everything arrives unticked: the button waits for a tick, the total follows the ticks.
    void tickingEnablesRemove()
    {
        test::RemovalTree tree;
        const QString caches = tree.path(u"~/Library/Caches/com.gone.one"_s);
        QVERIFY(tree.create(u"~/Library/Caches/com.gone.one/blob"_s, 64'000));
        QVERIFY(tree.create(u"~/Library/Preferences/com.gone.two.plist"_s));
        // Built after the files, since the search starts with the sheet and wouldn't reliably see
        // later ones.
        Sheet sheet;
        QVERIFY(sheet.scanned());
        QCOMPARE(sheet.view->content(), OrphanFilesView::Content::list);
        // Two applications left one item each: a group header over each item.
        QCOMPARE(sheet.view->listModel()->rowCount(), 4);
        QVERIFY(sheet.view->viewModel()->selectedFiles().isEmpty());
        QVERIFY(!sheet.view->removeButton()->isEnabled());

        sheet.clickCheckBox(caches);
        QVERIFY(sheet.view->removeButton()->isEnabled());
        const qint64 selected = sheet.view->viewModel()->selectedBytes();
        // The folder's counted size may be more than the 64,000 bytes written, so this is a lower
        // bound, and the label is compared with the model's own sum.
        QVERIFY(selected >= 64'000);
        QCOMPARE(sheet.view->totalLabel()->text(), localizedFormat(u"relatedfiles.total"_s, {size(selected)}));
        sheet.clickCheckBox(caches);
        QVERIFY(!sheet.view->removeButton()->isEnabled());
    }

    void removalReportsItsCounts_data()
    {
        QTest::addColumn<bool>("oneVanishes");
        QTest::addColumn<QString>("message");
        QTest::newRow("all moved") << false << u"Items moved to the Trash: 3."_s;
        // The failed item is named, with the Trash's reason.
        QTest::newRow("one of three cannot be moved")
            << true
            << u"Moved to the Trash: 2. Couldn’t be moved: 1.\ncom.gone.two.plist: \u201Ccom.gone.two.plist\u201D "
               "couldn’t be moved to the Trash because it doesn’t exist."_s;
    }

    // Three ticked items: the moved ones leave the list, a failed one stays ticked; one alert.
    void removalReportsItsCounts()
    {
        QFETCH(bool, oneVanishes);
        QFETCH(QString, message);
        test::RemovalTree tree;
        const QString caches = tree.path(u"~/Library/Caches/com.gone.one"_s);
        const QString prefs = tree.path(u"~/Library/Preferences/com.gone.two.plist"_s);
        const QString agent = tree.path(u"~/Library/LaunchAgents/com.gone.agent.plist"_s);
        // Never ticked, so it must still be listed after the removal in both data rows.
        const QString untouched = tree.path(u"~/Library/Application Support/com.gone.four"_s);
        QVERIFY(tree.create(u"~/Library/Caches/com.gone.one/blob"_s));
        QVERIFY(tree.create(u"~/Library/Preferences/com.gone.two.plist"_s));
        // The agent's program lies in an application the test itself doesn't create, which makes
        // the agent a leftover.
        QVERIFY(tree.createAgent(u"~/Library/LaunchAgents/com.gone.agent.plist"_s, u"com.gone.agent"_s,
                                 tree.path(u"/Applications/Gone.app/Contents/MacOS/Gone"_s)));
        QVERIFY(tree.create(u"~/Library/Application Support/com.gone.four/data"_s));
        Sheet sheet;
        QVERIFY(sheet.scanned());
        for (const QString &path : {caches, prefs, agent})
            sheet.clickCheckBox(path);
        QCOMPARE(sheet.view->viewModel()->selectedFiles().size(), 3);
        // Deleted after the search and the ticks, so the list still holds the item and the failure
        // comes from the move itself.
        if (oneVanishes)
            QVERIFY(QFile::remove(prefs));

        {
            // The gate keeps the moves waiting while the busy state is checked; leaving the block
            // destroys it, and the moves can run.
            test::PoolGate moves(platform::userInitiatedPool());
            sheet.view->removeButton()->click();
            QVERIFY(sheet.view->viewModel()->isZapping());
            QVERIFY(sheet.view->zapIndicator()->isVisible());
            QVERIFY(!sheet.view->removeButton()->isEnabled());
        }
        QTRY_VERIFY_WITH_TIMEOUT(sheet.view->summary().has_value(), 20000);
        QCOMPARE(sheet.view->summary()->succeeded, oneVanishes ? 2 : 3);
        QCOMPARE(sheet.view->summary()->failed, oneVanishes ? 1 : 0);
        QCOMPARE(sheet.view->summary()->results.size(), 3);
        QMessageBox *alert = sheet.view->resultAlert();
        QVERIFY(alert);
        QTRY_VERIFY(alert->isVisible());
        QCOMPARE(alert->text(), localized(u"orphans.done.title"_s));
        QCOMPARE(alert->informativeText(), message);
        QVERIFY(!sheet.view->zapIndicator()->isVisible());

        QStringList left;
        for (const RelatedFile &file : sheet.view->viewModel()->files())
            left.append(file.path);
        // Sorted so that the list's own order doesn't matter; Application Support comes before
        // Preferences, which gives the expected order.
        left.sort();
        QCOMPARE(left, oneVanishes ? (QStringList {untouched, prefs}) : QStringList {untouched});
        if (oneVanishes) {
            const QModelIndex failed = sheet.view->listModel()->index(sheet.view->listModel()->row(prefs));
            QCOMPARE(failed.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
        }
        QVERIFY(test::RemovalTree::isInTrash(caches));
        QVERIFY(test::RemovalTree::isInTrash(agent));
        // One call, for the agent alone: the folder and the preferences file lead to none.
        QCOMPARE(tree.launchctlCalls(), QStringList {u"bootout gui/UID/com.gone.agent"_s});

        alert->findChild<QPushButton *>(u"okButton"_s)->click();
        QVERIFY(!sheet.view->summary());
        // The summary is cleared at once, while the alert may need the event loop to go away.
        QTRY_VERIFY(!sheet.view->resultAlert());
        QCOMPARE(sheet.closed, 0);
    }

    void escapeCloses()
    {
        test::RemovalTree tree;
        Sheet sheet;
        QVERIFY(sheet.scanned());
        QVERIFY(QTest::qWaitForWindowActive(&sheet.dialog));
        // Sent to the focused widget as a real key would be; with no focus the dialog takes it.
        QTest::keyClick(sheet.dialog.focusWidget() ? sheet.dialog.focusWidget() : &sheet.dialog, Qt::Key_Escape);
        QCOMPARE(sheet.closed, 1);
        // The callback only counted, so the view is still there and its button must ask again.
        sheet.view->closeButton()->click();
        QCOMPARE(sheet.closed, 2);
    }

    // Each opening of the sheet from the window is a new screen with a fresh search.
    void everyOpeningSearchesAfresh()
    {
        test::RemovalTree tree;
        QVERIFY(tree.create(u"~/Library/Caches/com.gone.one/blob"_s));
        MainWindow window;
        window.show();
        AppListView *sidebar = window.contentView()->sidebar();
        sidebar->orphansAction()->trigger();
        // QPointer turns null when its object is deleted, which is how the test sees the sheet and
        // the screen go.
        QPointer<SheetDialog> sheet = sidebar->orphansSheet();
        QVERIFY(sheet);
        QPointer<OrphanFilesView> first = qobject_cast<OrphanFilesView *>(sheet->content());
        QVERIFY(first);
        QTRY_VERIFY_WITH_TIMEOUT(first->viewModel()->hasScanned(), 30000);
        QCOMPARE(first->viewModel()->files().size(), 1);
        first->closeButton()->click();
        QTRY_VERIFY(!sheet);
        QVERIFY(!first); // the screen and its list went with the sheet

        // Added between the two openings: finding 2 items shows that the second screen searched
        // again and didn't reuse the first list of 1.
        QVERIFY(tree.create(u"~/Library/Caches/com.gone.two/blob"_s));
        sidebar->orphansAction()->trigger();
        sheet = sidebar->orphansSheet();
        QVERIFY(sheet);
        auto *second = qobject_cast<OrphanFilesView *>(sheet->content());
        QVERIFY(second);
        QTRY_VERIFY_WITH_TIMEOUT(second->viewModel()->hasScanned(), 30000);
        QCOMPARE(second->viewModel()->files().size(), 2);
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        QTest::keyClick(sheet->focusWidget() ? sheet->focusWidget() : sheet.data(), Qt::Key_Escape);
        // The sidebar's flag drops at once; the sheet's deletion may need the event loop, hence
        // the wait below.
        QVERIFY(!sidebar->showingOrphans());
        QTRY_VERIFY(!sheet);
    }
};

KESTRUNE_WIDGET_TEST_MAIN(OrphanFilesViewTest)
#include "tst_orphanfilesview.moc"
