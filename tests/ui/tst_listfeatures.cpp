/*
 * Tests the application list and the leftovers list with bundles in a temporary folder that stands
 * in for the system's and the user's own. Searching and sorting are checked on the models alone,
 * stacked as view model, list model and proxy; Escape, folder watching and the Trash notice go
 * through real widgets. Background work reports through the event loop, so the tests await the
 * refresh or retry until a result shows. The fixture has to exist before the view models and
 * views, since it decides which folders they look in.
 */
#include "base/localization.h"
#include "catalogue/applicationfolderwatcher.h"
#include "catalogue/applistviewmodel.h"
#include "orphans/orphanviewmodel.h"
#include "platform/locations.h"
#include "platform/pools.h"
#include "platform/trash.h"
#include "support/await.h"
#include "support/poolgate.h"
#include "support/treebuilder.h"
#include "support/widgettestmain.h"
#include "ui/applistmodel.h"
#include "ui/applistproxymodel.h"
#include "ui/applistview.h"
#include "ui/contentview.h"
#include "ui/orphanfilesview.h"
#include "ui/relatedfilelistmodel.h"
#include "ui/sheetdialog.h"
#include "ui/trashedappnotice.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// The member order matters: tree and locations are built from the folder's path, so folder comes
// first. Destruction runs backwards, so the override of the locations ends before the folder is
// deleted.
struct Catalogue
{
    Catalogue()
        : tree(folder.path())
        , locations(std::make_unique<platform::FixedLocations>(folder.path() + u"/root"_s, folder.path() + u"/home"_s))
    {
        // Added out of alphabetical order, so a sorted list cannot come about by chance. The
        // accent in one name and the capitals in one identifier serve the search tests.
        add(u"Lümen Browser"_s, u"com.lumen.browser"_s);
        add(u"Cascade Office"_s, u"org.cascade.office"_s);
        add(u"Zebra Notes"_s, u"net.ZEBRA.notes"_s);
    }

    // folderName is relative to root and may be nested, such as Applications/Utilities. QVERIFY
    // returns from this function only, so after a failure the caller runs on with the bundle
    // missing.
    void add(const QString &name, const QString &identifier, const QString &folderName = u"Applications"_s)
    {
        QVERIFY(tree.makeBundle(u"root/%1/%2.app"_s.arg(folderName, name),
                                {{u"CFBundleName"_s, name}, {u"CFBundleIdentifier"_s, identifier}}));
    }
    // Covers only bundles directly in Applications; one in a subfolder needs its path built with
    // tree.path().
    QString bundle(const QString &name) const { return tree.path(u"root/Applications/%1.app"_s.arg(name)); }

    QTemporaryDir folder;
    test::TreeBuilder tree;
    platform::ServiceOverride<platform::Locations> locations;
};

QStringList shownNames(const QAbstractItemModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.append(model.index(row, 0).data().toString());
    return names;
}

// The values go in by position and must follow the member order of RelatedFile. A restricted item
// gets no size, whatever size was passed.
RelatedFile leftover(const QString &path, qint64 size, bool restricted = false)
{
    return {path,
            RelatedFile::Kind::caches,
            restricted ? std::nullopt : std::optional<qint64>(size),
            false,
            RelatedFile::MatchConfidence::exact,
            restricted,
            std::nullopt,
            false};
}

} // namespace

class ListFeaturesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a typed text with the names that must remain, in display order. "LÙMEN"
    // carries a different accent from the name, so it matches only if accents and case are dropped
    // on both sides.
    void searchFilters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("nothing typed") << QString()
                                       << QStringList {u"Cascade Office"_s, u"Lümen Browser"_s, u"Zebra Notes"_s};
        QTest::newRow("accent left out") << u"lumen"_s << QStringList {u"Lümen Browser"_s};
        QTest::newRow("other case and accent") << u"LÙMEN"_s << QStringList {u"Lümen Browser"_s};
        QTest::newRow("identifier") << u"org.cascade"_s << QStringList {u"Cascade Office"_s};
        QTest::newRow("identifier in another case") << u"zebra.NOTES"_s << QStringList {u"Zebra Notes"_s};
        QTest::newRow("spaces around") << u"  office "_s << QStringList {u"Cascade Office"_s};
        QTest::newRow("no match") << u"photoshop"_s << QStringList {};
    }
    void searchFilters()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        Catalogue catalogue;
        AppListViewModel viewModel;
        AppListModel source(&viewModel);
        AppListProxyModel proxy(&source);
        // Checks the proxy's signals and indexes on every change from here on and reports a breach
        // as a test failure, so it is attached before the first rows arrive.
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        test::await(viewModel.refresh());
        proxy.setSearchText(text);
        QCOMPARE(shownNames(proxy), shown);
        // The catalogue itself keeps every record in its own order.
        QCOMPARE(viewModel.apps().size(), 3);
        // Clearing the text must bring back all the rows, also after a search that matched none.
        proxy.setSearchText({});
        QCOMPARE(proxy.rowCount(), 3);
    }

    // By size: largest first, unmeasured last, equal sizes in the catalogue's order; a size that
    // arrives moves its row; by name is the catalogue's order again.
    void sortsBySize()
    {
        Catalogue catalogue;
        AppListViewModel viewModel;
        AppListModel source(&viewModel);
        AppListProxyModel proxy(&source);
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setSortOrder(AppListProxyModel::SortOrder::bySize);
        // The measurements wait behind the gate: every size stays unknown but the ones set here.
        test::PoolGate gate(platform::utilityPool());
        // The task is kept rather than awaited: it cannot finish while the gate holds the pool, so
        // awaiting it here would hang.
        QCoro::Task<> refresh = viewModel.refresh();
        // The rows arrive before their sizes, so all three can show while the gate is still
        // closed.
        QTRY_COMPARE(proxy.rowCount(), 3);
        // With one size known, Zebra Notes leads and the two unmeasured ones follow in catalogue
        // order.
        viewModel.setSize(7, catalogue.bundle(u"Zebra Notes"_s));
        QCOMPARE(shownNames(proxy), (QStringList {u"Zebra Notes"_s, u"Cascade Office"_s, u"Lümen Browser"_s}));
        viewModel.setSize(1'000, catalogue.bundle(u"Lümen Browser"_s));
        // Now Lümen Browser has 1,000 and the other two have 7 each. The tie puts Cascade Office
        // before Zebra Notes, although Zebra Notes was measured first.
        viewModel.setSize(7, catalogue.bundle(u"Cascade Office"_s));
        QCOMPARE(shownNames(proxy), (QStringList {u"Lümen Browser"_s, u"Cascade Office"_s, u"Zebra Notes"_s}));
        proxy.setSortOrder(AppListProxyModel::SortOrder::byName);
        QCOMPARE(shownNames(proxy), (QStringList {u"Cascade Office"_s, u"Lümen Browser"_s, u"Zebra Notes"_s}));
        // The gate opens before the await, and the await comes before the end of the test, so the
        // refresh does not outlive the view model it works on.
        gate.open();
        test::await(std::move(refresh));
    }

    void escapeClearsTheSearch()
    {
        Catalogue catalogue;
        AppListViewModel viewModel;
        AppListView view(&viewModel);
        view.show();
        // Nothing here calls refresh(): showing the view is enough to load the list. Both
        // conditions are needed, because a list that has not begun to load is not loading either.
        QTRY_VERIFY(!viewModel.isLoading() && !viewModel.apps().isEmpty());
        // No name or identifier holds "zzz", so the view must change to its no-match state.
        QTest::keyClicks(view.searchField(), u"zzz"_s);
        QCOMPARE(view.content(), AppListView::Content::noMatches);
        QTest::keyClick(view.searchField(), Qt::Key_Escape);
        QCOMPARE(view.searchField()->text(), QString());
        QCOMPARE(view.content(), AppListView::Content::list);
        QCOMPARE(view.listView()->model()->rowCount(), 3);
    }

    // A bundle copied into a watched folder appears in every window without a refresh; one moved
    // away disappears.
    void watchedFoldersFollowTheDisk()
    {
        Catalogue catalogue;
        // Made before the windows, so that the subfolder is already there when they list the
        // folders to watch.
        QVERIFY(catalogue.tree.makeFolder(u"root/Applications/Utilities"_s));
        ContentView first;
        ContentView second;
        for (ContentView *content : {&first, &second}) {
            // A short delay keeps the test quick; it is set before show(), as is the spy, so that
            // the first signal cannot be missed.
            content->folderWatcher()->setSettleDelay(50);
            QSignalSpy watching(content->folderWatcher(), &ApplicationFolderWatcher::watching);
            content->show();
            QTRY_VERIFY_WITH_TIMEOUT(watching.count() > 0, 20000); // the listing waits its turn on the utility pool
            QTRY_COMPARE(content->listViewModel()->apps().size(), 3);
            QVERIFY(content->folderWatcher()->watchedFolders().contains(
                catalogue.tree.path(u"root/Applications/Utilities"_s)));
        }
        catalogue.add(u"Terminal"_s, u"com.example.terminal"_s, u"Applications/Utilities"_s);
        const QString terminal = catalogue.tree.path(u"root/Applications/Utilities/Terminal.app"_s);
        for (ContentView *content : {&first, &second})
            QTRY_VERIFY_WITH_TIMEOUT(content->listViewModel()->app(terminal).has_value(), 10000);
        // The target is in the same temporary folder, so a plain rename will do, but it lies
        // outside root and so outside the watched folders.
        QVERIFY(QDir().rename(catalogue.bundle(u"Zebra Notes"_s), catalogue.folder.path() + u"/Zebra Notes.app"_s));
        for (ContentView *content : {&first, &second}) {
            QTRY_VERIFY_WITH_TIMEOUT(!content->listViewModel()->app(catalogue.bundle(u"Zebra Notes"_s)), 10000);
            // Three bundles, plus Terminal, minus Zebra Notes, makes three again.
            QCOMPARE(content->listViewModel()->apps().size(), 3);
            // Moved somewhere that is not the Trash: nothing is offered.
            QVERIFY(content->trashedAppNotice()->isHidden());
        }
    }

    // A bundle the user put in the Trash some other way: its related files are offered.
    void trashedElsewhereOffersTheRelatedFiles()
    {
        Catalogue catalogue;
        const QString support = catalogue.tree.path(u"home/Library/Application Support/com.lumen.browser"_s);
        // This folder and the one in Caches carry the identifier of Lümen Browser, which is where
        // the count of 2 further down comes from.
        QVERIFY(QDir().mkpath(support));
        QVERIFY(QDir().mkpath(catalogue.tree.path(u"home/Library/Caches/com.lumen.browser"_s)));
        ContentView content;
        content.folderWatcher()->setSettleDelay(50);
        QSignalSpy watching(content.folderWatcher(), &ApplicationFolderWatcher::watching);
        content.show();
        QTRY_VERIFY_WITH_TIMEOUT(watching.count() > 0, 20000); // the listing waits its turn on the utility pool
        QTRY_COMPARE(content.listViewModel()->apps().size(), 3);
        // Goes straight to the Trash service, past the window, so the watcher is what has to
        // notice that the bundle is gone.
        QVERIFY(platform::Trash::instance().moveToTrash(catalogue.bundle(u"Lümen Browser"_s)).success);
        QTRY_VERIFY_WITH_TIMEOUT(content.trashedAppNotice()->isVisible(), 10000);
        // Compared without a retry: by the time the notice is visible, the list must already have
        // dropped the bundle.
        QCOMPARE(content.listViewModel()->apps().size(), 2);
        QCOMPARE(content.trashedAppNotice()->tickedCount(), 2);
        QCOMPARE(content.trashedAppNotice()->messageLabel()->text(),
                 localizedFormat(u"trashedElsewhere.message.plural"_s, {u"Lümen Browser"_s, 2}));
        content.trashedAppNotice()->reviewButton()->click();
        QVERIFY(content.trashedAppSheet());
        auto *screen = content.trashedAppSheet()->findChild<OrphanFilesView *>();
        QVERIFY(screen);
        // The ticks must carry over from the notice to the sheet, with both files selected and
        // removal possible at once.
        QCOMPARE(screen->viewModel()->selectedFiles().size(), 2);
        QVERIFY(screen->removeButton()->isEnabled());
    }

    void leftoversGroupByApplication()
    {
        QTemporaryDir home;
        const QString library = home.path() + u"/Library"_s;
        OrphanViewModel viewModel;
        RelatedFileListModel model(&viewModel);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The records are handed over as if a scan had found them; no files are made. The
        // identifiers differ in case and in the .plist ending, yet must fall into two groups.
        viewModel.showFound({
            leftover(library + u"/Caches/com.small.app"_s, 10),
            leftover(library + u"/Caches/com.big.app"_s, 300),
            leftover(library + u"/Preferences/com.small.app.plist"_s, 20),
            leftover(library + u"/Preferences/com.big.app.plist"_s, 1, true),
            leftover(library + u"/Logs/COM.Small.App"_s, 5),
        });
        using RowType = RelatedFileListModel::RowType;
        // Five items and two headers. The big group takes rows 0 to 2 with 300 bytes, its
        // unreadable file adding none; the small one takes rows 3 to 6 with 10 + 20 + 5 = 35.
        QCOMPARE(model.rowCount(), 7);
        // The largest group first, its items in the list's order.
        QCOMPARE(model.rowType(0), RowType::groupHeader);
        QCOMPARE(model.index(0).data().toString(), u"com.big.app"_s);
        QCOMPARE(model.index(0).data(RelatedFileListModel::GroupCountRole).toInt(), 2);
        QCOMPARE(model.row(library + u"/Caches/com.big.app"_s), 1);
        QCOMPARE(model.rowType(3), RowType::groupHeader);
        QCOMPARE(model.index(3).data().toString(), u"com.small.app"_s);
        QCOMPARE(model.index(3).data(RelatedFileListModel::GroupCountRole).toInt(), 3);
        QCOMPARE(model.row(library + u"/Logs/COM.Small.App"_s), 6);

        // The group tick ticks the group's readable items only, and shows a partial state.
        QVERIFY(model.setData(model.index(0), Qt::Checked, Qt::CheckStateRole));
        // Of the two files in the big group one is unreadable, so a single file is selected. The
        // header still shows a full tick, as the unreadable one does not count.
        QCOMPARE(viewModel.selectedFiles().size(), 1);
        QCOMPARE(model.index(0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
        QVERIFY(
            model.setData(model.index(model.row(library + u"/Logs/COM.Small.App"_s)), Qt::Checked, Qt::CheckStateRole));
        // One of three readable files is ticked, which is neither none nor all.
        QCOMPARE(model.index(3).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::PartiallyChecked);

        model.setAllSelected(true);
        // Five items less the unreadable one.
        QCOMPARE(viewModel.selectedFiles().size(), 4);
        model.setAllSelected(false);
        QVERIFY(viewModel.selectedFiles().isEmpty());
        QCOMPARE(model.index(3).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    }
};

KESTRUNE_WIDGET_TEST_MAIN(ListFeaturesTest)
#include "tst_listfeatures.moc"
