/*
 * Checks that the application list's model, proxy and view show what the catalogue holds and
 * signal no more than what changed. The tests write bundles into a temporary tree, point the
 * platform's locations at it, let the view model scan it and then read roles, geometry and spied
 * signals. The tree therefore has to exist before the first refresh. Spies that should see only a
 * later change are attached after that refresh, since it fills the model and signals too.
 */
#include "catalogue/applistviewmodel.h"
#include "platform/localeservice.h"
#include "platform/locations.h"
#include "support/await.h"
#include "support/treebuilder.h"
#include "support/widgettestmain.h"
#include "ui/applistmodel.h"
#include "ui/applistproxymodel.h"
#include "ui/applistview.h"
#include "ui/approw.h"
#include "ui/textstyles.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QIdentityProxyModel>
#include <QListView>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// Bundles on disk for a scan to find. The folder is declared first because the other two members
// are built on its path; it is also destroyed last.
struct Catalogue
{
    explicit Catalogue(int count)
        : tree(folder.path())
        , locations(std::make_unique<platform::FixedLocations>(folder.path() + u"/root"_s, folder.path() + u"/home"_s))
    {
        for (int index = 0; index < count; ++index) {
            // Padding to four digits makes the order by name equal the order by index: index 7
            // gives "App 0007", which sorts before "App 0010". That is why the tests can use a
            // bundle's number as its row.
            QVariantMap info {{u"CFBundleName"_s, u"App %1"_s.arg(index, 4, 10, QChar(u'0'))}};
            // Indexes 0, 3, 6 and so on get no version, so the tests meet both cases; index 1 gets
            // "1.0".
            if (index % 3 != 0)
                info.insert(u"CFBundleShortVersionString"_s, u"%1.0"_s.arg(index));
            QVERIFY(tree.makeBundle(u"root/Applications/App%1.app"_s.arg(index), info));
        }
    }

    QTemporaryDir folder;
    test::TreeBuilder tree;
    platform::ServiceOverride<platform::Locations> locations;
};

// Counts which rows are asked for their icon.
class IconRequestCounter final : public QIdentityProxyModel
{
public:
    // Notes the row and passes the request on, so the view paints just as it would from the source
    // model.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DecorationRole)
            requestedRows.insert(index.row());
        return QIdentityProxyModel::data(index, role);
    }
    // Filled from data(), which is const.
    mutable QSet<int> requestedRows;
};

} // namespace

class AppListModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void passesTheModelTester()
    {
        Catalogue catalogue(5);
        AppListViewModel viewModel;
        AppListModel model(&viewModel);
        // Attached while the model is still empty, so the tester follows the first filling as well
        // as the later insertion and removal.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        test::await(viewModel.refresh());
        QCOMPARE(model.rowCount(), 5);
        // Created after the first scan, whose own signals would spoil the counts.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        const InstalledApp dropped = InstalledApp::fromBundle(catalogue.folder.path() + u"/Elsewhere.app"_s);
        viewModel.addOrFind(dropped);
        QCOMPARE(model.rowCount(), 6);
        // By name "Elsewhere" would come after "App 0004", yet row 0 is expected: an added app
        // goes ahead of the scanned ones.
        QCOMPARE(model.row(dropped.path), 0);
        QCOMPARE(inserted.size(), 1);
        // Arguments 1 and 2 of rowsInserted are the first and last new row, so 0 and 0 mean a
        // single row at the top.
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(inserted.first().at(2).toInt(), 0);
        // The app gets a size before it goes, so the removal is tried on a row that was already
        // updated once.
        viewModel.setSize(1234, dropped.path);
        viewModel.remove(dropped);
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.row(dropped.path), -1);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().at(1).toInt(), 0);
        QCOMPARE(reset.size(), 0);
    }

    // A refresh tells the views only what changed: each run of neighbouring rows that went or
    // came at once, and each row whose record changed; only a change of order resets the model.
    // Afterwards the model lists exactly what the catalogue lists.
    void refreshSignalsOnlyTheChange_data()
    {
        QTest::addColumn<QList<int>>("deleted"); // bundles App<n>.app taken off the disk
        QTest::addColumn<QStringList>("added"); // names of new bundles
        QTest::addColumn<int>("reversioned"); // App<n>.app gets another version; -1 for none
        QTest::addColumn<int>("renamed"); // App<n>.app is renamed to sort last; -1 for none
        QTest::addColumn<QList<int>>("removedSignals"); // first row of each rowsRemoved
        QTest::addColumn<QList<int>>("insertedSignals"); // first row of each rowsInserted
        QTest::addColumn<QList<int>>("changedRows");
        QTest::addColumn<int>("resets");

        QTest::newRow("nothing") << QList<int> {} << QStringList {} << -1 << -1 << QList<int> {} << QList<int> {}
                                 << QList<int> {} << 0;
        QTest::newRow("one deleted") << QList<int> {2} << QStringList {} << -1 << -1 << QList<int> {2} << QList<int> {}
                                     << QList<int> {} << 0;
        // Rows 1, 2 and 3 form one run, hence a single signal that starts at row 1.
        QTest::newRow("neighbours deleted") << QList<int> {1, 2, 3} << QStringList {} << -1 << -1 << QList<int> {1}
                                            << QList<int> {} << QList<int> {} << 0;
        // Removals are signalled from the bottom up, so the row numbers still to be reported stay
        // valid: 5 goes first, then 0.
        QTest::newRow("first and last deleted") << QList<int> {0, 5} << QStringList {} << -1 << -1 << QList<int> {5, 0}
                                                << QList<int> {} << QList<int> {} << 0;
        // Emptying the list is still one run of removed rows, not a reset.
        QTest::newRow("all deleted") << QList<int> {0, 1, 2, 3, 4, 5} << QStringList {} << -1 << -1 << QList<int> {0}
                                     << QList<int> {} << QList<int> {} << 0;
        // "App 0002b" sorts right after "App 0002" at row 2, so it arrives at row 3.
        QTest::newRow("one added") << QList<int> {} << QStringList {u"App 0002b"_s} << -1 << -1 << QList<int> {}
                                   << QList<int> {3} << QList<int> {} << 0;
        QTest::newRow("neighbours added") << QList<int> {} << QStringList {u"App 0002b"_s, u"App 0002c"_s} << -1 << -1
                                          << QList<int> {} << QList<int> {3} << QList<int> {} << 0;
        // Insertions are signalled from the top down, with rows counted after the earlier ones.
        // "An app" takes row 0 and shifts the six old rows to 1 to 6, so "App 0009" arrives at row
        // 7.
        QTest::newRow("added first and last") << QList<int> {} << QStringList {u"An app"_s, u"App 0009"_s} << -1 << -1
                                              << QList<int> {} << QList<int> {0, 7} << QList<int> {} << 0;
        QTest::newRow("one changed") << QList<int> {} << QStringList {} << 4 << -1 << QList<int> {} << QList<int> {}
                                     << QList<int> {4} << 0;
        // Each signal counts rows at its own moment. Once App 0001 is gone, App 0003 is at row 2,
        // so "App 0003b" goes in at row 3. That moves App 0005 to row 5, where its change is
        // reported after the removal and the insertion.
        QTest::newRow("all three") << QList<int> {1} << QStringList {u"App 0003b"_s} << 5 << -1 << QList<int> {1}
                                   << QList<int> {3} << QList<int> {5} << 0;
        // "App 0000" becomes "Zappa" and moves from first to last. The reset replaces the row
        // signals, so the other three lists stay empty.
        QTest::newRow("renamed, so moved")
            << QList<int> {} << QStringList {} << -1 << 0 << QList<int> {} << QList<int> {} << QList<int> {} << 1;
    }

    // Scans once, edits the bundles on disk, attaches the spies and scans again, so the spies hold
    // only what the second scan signalled.
    void refreshSignalsOnlyTheChange()
    {
        QFETCH(QList<int>, deleted);
        QFETCH(QStringList, added);
        QFETCH(int, reversioned);
        QFETCH(int, renamed);
        QFETCH(QList<int>, removedSignals);
        QFETCH(QList<int>, insertedSignals);
        QFETCH(QList<int>, changedRows);
        QFETCH(int, resets);

        Catalogue catalogue(6);
        AppListViewModel viewModel;
        // A fixed answer keeps the sizes independent of what the bundles take up on disk.
        viewModel.setSizeMeasurement([](QString) -> QCoro::Task<qint64> { co_return 0; });
        AppListModel model(&viewModel);
        AppListProxyModel proxy(&model);
        // All names used here contain "app" in some mix of case, "Zappa" included. The filter
        // therefore hides nothing, and the proxy's row count can be compared with the whole list.
        proxy.setSearchText(u"app"_s);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        test::await(viewModel.refresh());
        QCOMPARE(model.rowCount(), 6);

        for (const int number : std::as_const(deleted))
            QVERIFY(QDir(catalogue.tree.path(u"root/Applications/App%1.app"_s.arg(number))).removeRecursively());
        for (const QString &name : std::as_const(added))
            QVERIFY(catalogue.tree.makeBundle(u"root/Applications/%1.app"_s.arg(name), {{u"CFBundleName"_s, name}}));
        // Writing the bundle again under the same path and name leaves the version as the only
        // difference, so the row keeps its place.
        if (reversioned >= 0)
            QVERIFY(catalogue.tree.makeBundle(u"root/Applications/App%1.app"_s.arg(reversioned),
                                              {{u"CFBundleName"_s, u"App %1"_s.arg(reversioned, 4, 10, QChar(u'0'))},
                                               {u"CFBundleShortVersionString"_s, u"9.9"_s}}));
        // The new property list has no version. App 0, the one the data renames, had none before
        // either, so only its name changes.
        if (renamed >= 0)
            QVERIFY(catalogue.tree.makeBundle(u"root/Applications/App%1.app"_s.arg(renamed),
                                              {{u"CFBundleName"_s, u"Zappa"_s}}));

        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        test::await(viewModel.refresh());

        // Both row signals carry the parent, the first row and the last row; argument 1 is the
        // first.
        const auto firstRows = [](const QSignalSpy &spy) {
            QList<int> rows;
            for (const QList<QVariant> &signal : spy)
                rows.append(signal.at(1).toInt());
            return rows;
        };
        QCOMPARE(firstRows(removed), removedSignals);
        QCOMPARE(firstRows(inserted), insertedSignals);
        QList<int> wholeRows; // a measured size only names its role
        for (const QList<QVariant> &signal : std::as_const(changed)) {
            // An empty role list in dataChanged means that any role may have changed, which is how
            // a changed record shows up. Signals that name their roles are passed over.
            if (signal.at(2).value<QList<int>>().isEmpty()) {
                // A changed record is reported for one row at a time, so both corners of the range
                // are the same index.
                QCOMPARE(signal.at(0).toModelIndex(), signal.at(1).toModelIndex());
                wholeRows.append(signal.at(0).toModelIndex().row());
            }
        }
        QCOMPARE(wholeRows, changedRows);
        QCOMPARE(reset.size(), resets);

        // Right signals could still go with wrong contents, so the final rows are compared with
        // the catalogue one by one.
        QCOMPARE(model.rowCount(), viewModel.apps().size());
        QCOMPARE(proxy.rowCount(), viewModel.apps().size());
        for (int row = 0; row < model.rowCount(); ++row) {
            const InstalledApp &listed = viewModel.apps().at(row);
            const QModelIndex at = model.index(row);
            QCOMPARE(at.data(AppListModel::PathRole).toString(), listed.path);
            QCOMPARE(at.data().toString(), listed.name);
            // toString() makes an empty string of an invalid value, so a missing version compares
            // equal on both sides.
            QCOMPARE(at.data(AppListModel::VersionRole).toString(), listed.version.value_or(QString()));
            QCOMPARE(model.row(listed.path), row);
        }
    }

    void rolesOfARow()
    {
        Catalogue catalogue(3);
        AppListViewModel viewModel;
        viewModel.setSizeMeasurement([](QString) -> QCoro::Task<qint64> { co_return 0; });
        AppListModel model(&viewModel);
        test::await(viewModel.refresh());
        const QModelIndex first = model.index(0);
        const QModelIndex second = model.index(1);
        QCOMPARE(first.data().toString(), u"App 0000"_s);
        QCOMPARE(first.data(AppListModel::PathRole).toString(), catalogue.tree.path(u"root/Applications/App0.app"_s));
        QVERIFY(!first.data(AppListModel::VersionRole).isValid()); // no version
        QCOMPARE(second.data(AppListModel::VersionRole).toString(), u"1.0"_s);
        QCOMPARE(first.data(AppListModel::SizeRole).toLongLong(), 0); // measured as zero: a size, not none
        // toLongLong() also gives 0 for an invalid value, so only this check tells a measured zero
        // from a missing size.
        QVERIFY(first.data(AppListModel::SizeRole).isValid());
        // The icon is decoded on a later turn of the event loop, and the row is told.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The first request gets a null icon. QTRY_VERIFY then runs the event loop and asks again
        // until the icon is there.
        QVERIFY(first.data(Qt::DecorationRole).value<QIcon>().isNull());
        QTRY_VERIFY(!first.data(Qt::DecorationRole).value<QIcon>().isNull());
        // However often the icon was asked for meanwhile, the row is told once.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex(), first);
        QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int> {Qt::DecorationRole});
        // Row 7 is beyond the three rows and has to give an invalid value, not another row's data.
        QVERIFY(!model.index(7).data().isValid());
    }

    // A measured size changes only its own row.
    void sizeChangeTouchesOneRow()
    {
        Catalogue catalogue(4);
        AppListViewModel viewModel;
        viewModel.setSizeMeasurement([](QString) -> QCoro::Task<qint64> { co_return 7; });
        AppListModel model(&viewModel);
        test::await(viewModel.refresh());
        // Attached after the refresh, so the measured size of 7 bytes does not count; the change
        // to 5,000,000 has to be the only signal.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        const QString third = model.index(2).data(AppListModel::PathRole).toString();
        viewModel.setSize(5'000'000, third);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 2);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 2);
        QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int> {AppListModel::SizeRole});
        QCOMPARE(model.index(2).data(AppListModel::SizeRole).toLongLong(), 5'000'000);
        // A path that is not listed is ignored: the count of changes stays at 1.
        viewModel.setSize(1, u"/nowhere.app"_s);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(reset.size(), 0);
    }

    void rowTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << u"en_US"_s << qint64(0) << u"0 bytes"_s;
        QTest::newRow("1,234,567") << u"en_US"_s << qint64(1'234'567) << u"1.2 MB"_s;
        // French changes both the decimal sign and the unit, so the same number of bytes reads
        // differently.
        QTest::newRow("French") << u"fr_FR"_s << qint64(1'234'567) << u"1,2 Mo"_s;
    }
    void rowTexts()
    {
        QFETCH(QString, locale);
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        // The language list stays English while the QLocale varies, so the French row shows that
        // the size text follows the QLocale.
        platform::ServiceOverride<platform::LocaleService> system(
            std::make_unique<platform::FixedLocaleService>(QStringList {u"en"_s}, QLocale(locale)));
        InstalledApp app;
        app.name = u"Mail"_s;
        app.path = u"/Applications/Mail.app"_s;
        QCOMPARE(AppRow(app, bytes).sizeLabel(), expected);
        QCOMPARE(AppRow(app, std::nullopt).sizeLabel(), QString()); // the spinner instead
    }

    void rowGeometry()
    {
        QStyleOptionViewItem option;
        const QSize hint = AppRow::sizeHint(option);
        // Two lines of text, body above caption, with a gap between them. The taller of this block
        // and the icon sets the row's height, and padding is added above and below.
        const int text = QFontMetrics(font(TextStyle::body)).height() + AppRow::textSpacing
            + QFontMetrics(font(TextStyle::caption)).height();
        QCOMPARE(hint.height(), std::max(AppRow::iconSize, text) + 2 * AppRow::verticalPadding);
        const QRect row(0, 100, 260, hint.height());
        const QRect spinner = AppRow::spinnerRect(row);
        QCOMPARE(spinner.size(), QSize(16, 16));
        QVERIFY(spinner.right() < row.right());
        // QRect::right() of a row 260 wide starting at 0 is 259, so the spinner's right edge has
        // to lie between 244 and 258: inside the row, but near its end.
        QVERIFY(spinner.right() > row.right() - 16);
        QCOMPARE(spinner.center().y(), row.center().y());
    }

    // A long list paints, and asks icons of, only the rows on screen, also after scrolling.
    void onlyVisibleRowsAskForIcons()
    {
        Catalogue catalogue(400);
        AppListViewModel viewModel;
        viewModel.setSizeMeasurement([](QString) -> QCoro::Task<qint64> { co_return 1000; });
        AppListView view(&viewModel);
        view.resize(260, 400);
        view.show(); // appearing scans
        QTRY_COMPARE(view.content(), AppListView::Content::list);
        QCOMPARE(view.listModel()->rowCount(), 400);

        QListView *list = view.listView();
        // With uniform sizes the list measures one row and reuses the result instead of asking for
        // all 400.
        QVERIFY(list->uniformItemSizes());
        // Sits between the view and its real model, so each icon request the list makes passes
        // through it.
        IconRequestCounter counter;
        counter.setSourceModel(view.listModel());
        list->setModel(&counter);
        const int rowHeight = list->visualRect(counter.index(0, 0)).height();
        // The division drops a partly visible row, hence the extra one: a viewport 400 high with
        // rows 48 high gives 8 + 1 = 9.
        const int visibleRows = list->viewport()->height() / rowHeight + 1;
        // grab() paints into a pixmap before it returns, so the requests are already recorded on
        // the next line.
        list->viewport()->grab();
        // Shows that rows were painted at all; without any request the upper bound below would
        // hold as well.
        QVERIFY(!counter.requestedRows.isEmpty());
        QVERIFY2(counter.requestedRows.size() <= visibleRows,
                 qPrintable(QString::number(counter.requestedRows.size())));
        // A small count is not enough: the rows asked for also have to be those at the top.
        QVERIFY(*std::max_element(counter.requestedRows.cbegin(), counter.requestedRows.cend()) < visibleRows);

        // Cleared so that the second count covers only what is painted after the jump to the end.
        counter.requestedRows.clear();
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        list->viewport()->grab();
        QVERIFY(counter.requestedRows.size() <= visibleRows);
        // At the bottom the rows have to be the last ones: with 9 visible rows, none below 391.
        QVERIFY(*std::min_element(counter.requestedRows.cbegin(), counter.requestedRows.cend()) >= 400 - visibleRows);
        // The counter is destroyed before the view, so the list gets its own model back while both
        // still exist.
        list->setModel(view.listModel());
    }
};

KESTRUNE_WIDGET_TEST_MAIN(AppListModelTest)
#include "tst_applistmodel.moc"
