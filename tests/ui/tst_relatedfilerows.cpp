/*
 * Tests the rows that list related files from three sides: the list model over an uninstall or
 * leftovers view model, the list view with its delegate under mouse, keyboard and accessibility
 * calls, and single rows, path texts and painting without a view. Ticks live in the view model;
 * the list model reads and writes them there, so the tests check ticks against it. The uninstall
 * lists are filled from sampleFiles(), whose four items appear as rows 3 to 6, after a header, the
 * bundle row and a second header. Row numbers and expected texts depend on that order.
 */
#include "base/localization.h"
#include "catalogue/sizetext.h"
#include "orphans/orphanviewmodel.h"
#include "platform/localeservice.h"
#include "platform/locations.h"
#include "removal/uninstallviewmodel.h"
#include "support/widgettestmain.h"
#include "ui/appbundlerow.h"
#include "ui/fulldiskaccess.h"
#include "ui/itemrowsview.h"
#include "ui/kindpresentation.h"
#include "ui/pathtext.h"
#include "ui/relatedfilelistmodel.h"
#include "ui/relatedfilerow.h"
#include "ui/relatedfilesdelegate.h"
#include "ui/textstyles.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QFontMetrics>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>

using namespace Qt::StringLiterals;
using namespace kestrune;
using RowType = RelatedFileListModel::RowType;

namespace {

// Makes a plain item: exact match, readable, no admin rights needed, ticked unless told otherwise.
// The empty braces give the fields not set here, such as foundBy, their defaults; the
// accessibility tests expect that default to read as found by identifier.
RelatedFile item(const QString &path, RelatedFile::Kind kind, std::optional<qint64> size, bool selected = true)
{
    RelatedFile file {};
    file.path = path;
    file.kind = kind;
    file.sizeBytes = size;
    file.isSelected = selected;
    file.matchConfidence = RelatedFile::MatchConfidence::exact;
    file.isAccessRestricted = false;
    file.requiresAdmin = false;
    return file;
}

// An unreadable item has neither a size nor a tick, so both are passed as absent rather than left
// at item()'s usual values.
RelatedFile restricted(const QString &path, RelatedFile::Kind kind)
{
    RelatedFile file = item(path, kind, std::nullopt, false);
    file.isAccessRestricted = true;
    return file;
}

QString size(qint64 bytes)
{
    return sizeText(bytes, platform::LocaleService::instance().locale());
}

// The row tests expect these paths in full, not with ~, so this must differ from the home folder
// that platform::Locations gives.
const QString home = u"/Users/alex"_s;

// One item for each case the rows tell apart: 0 is plain, ticked and sized; 1 is unreadable; 2
// needs admin rights, matches loosely and was found by vendor family; 3 is unticked, of unknown
// size and found by name. Item n is row n + 3 of the uninstall list. Tests address items by these
// positions, so add new ones at the end and adjust the row counts.
QList<RelatedFile> sampleFiles()
{
    RelatedFile both
        = item(u"/Library/Application Support/com.example.app"_s, RelatedFile::Kind::applicationSupport, 8192);
    both.requiresAdmin = true;
    both.matchConfidence = RelatedFile::MatchConfidence::fuzzy;
    both.foundBy = RelatedFile::FoundBy::vendorFamily;
    RelatedFile byName = item(home + u"/Library/Logs/Example"_s, RelatedFile::Kind::logs, std::nullopt, false);
    byName.foundBy = RelatedFile::FoundBy::name;
    return {item(home + u"/Library/Caches/com.example.app"_s, RelatedFile::Kind::caches, 1'500'000),
            restricted(home + u"/Library/Containers/com.example.app"_s, RelatedFile::Kind::container), both, byName};
}

// A list showing the uninstall model's rows as the related-files screen does.
struct ListFixture
{
    // The model gets the view model's address, so viewModel is declared before it and destroyed
    // after it. The items are set once the model exists, so the model has to pick up the change.
    // Row selection is off because ticks carry the choice.
    ListFixture() : viewModel(InstalledApp::fromBundle(u"/Applications/Example.app"_s)), model(&viewModel)
    {
        viewModel.setRelatedFiles(sampleFiles());
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.setSelectionMode(QAbstractItemView::NoSelection);
        view.resize(520, 400);
        view.show();
    }

    // The box's place in viewport coordinates, worked out from the view's option and the row's own
    // rectangle. It gives a place even for rows that have no box, which the click test uses on the
    // unreadable row.
    QRect checkBox(int row)
    {
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.widget = &view;
        option.rect = view.visualRect(model.index(row));
        return RelatedFileRow::checkBoxRect(option);
    }

    UninstallViewModel viewModel;
    RelatedFileListModel model;
    // setItemDelegate() does not take ownership, so the delegate is a member and outlives the view
    // declared after it.
    RelatedFilesDelegate delegate;
    ItemRowsView view;
};

} // namespace

class RelatedFileRowsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void uninstallListHasTwoSections()
    {
        UninstallViewModel viewModel(InstalledApp::fromBundle(u"/Applications/Example.app"_s));
        RelatedFileListModel model(&viewModel);
        // The tester watches the model through each change below and turns a breach of Qt's model
        // rules, such as rows inserted without notice, into a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto types = [&] {
            QList<RowType> list;
            for (int row = 0; row < model.rowCount(); ++row)
                list.append(RowType(model.index(row).data(RelatedFileListModel::RowTypeRole).toInt()));
            return list;
        };
        // No items: the files section holds the empty text.
        QCOMPARE(
            types(),
            (QList<RowType> {RowType::sectionHeader, RowType::appBundle, RowType::sectionHeader, RowType::emptyFiles}));
        QCOMPARE(model.index(0).data().toString(), localized(u"relatedfiles.section.app"_s));
        QCOMPARE(model.index(2).data().toString(), localized(u"relatedfiles.section.files"_s));
        QCOMPARE(model.index(3).data().toString(), localized(u"relatedfiles.empty.title"_s));
        QCOMPARE(model.index(1).data().toString(), u"Example application"_s);

        viewModel.setRelatedFiles(sampleFiles());
        // App header, bundle, files header and four items make 7; the row with the empty text is
        // gone.
        QCOMPARE(model.rowCount(), 7);
        QCOMPARE(types().mid(3), QList<RowType>(4, RowType::file));
        QCOMPARE(model.index(3).data(RelatedFileListModel::PathRole).toString(), sampleFiles().at(0).path);
        // A trailing slash doesn't matter when a path is looked up: item 2 is found at row 3 + 2 =
        // 5.
        QCOMPARE(model.row(sampleFiles().at(2).path + u'/'), 5);

        // The bundle's size reaches its row in place.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Until the view model gets a size, the role gives an invalid value, not 0. The change
        // must then arrive as a single dataChanged for row 1, since a model reset would cost a
        // view its current row.
        QVERIFY(!model.index(1).data(RelatedFileListModel::SizeRole).isValid());
        viewModel.setBundleSizeBytes(123'456'789);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(model.index(1).data(RelatedFileListModel::SizeRole).toLongLong(), 123'456'789);

        viewModel.setRelatedFiles({});
        QCOMPARE(types().last(), RowType::emptyFiles);
    }

    void leftoversListHasItemRowsAlone()
    {
        OrphanViewModel viewModel;
        RelatedFileListModel model(&viewModel);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A fresh leftovers model has no files, and unlike the uninstall list it shows neither
        // headers nor an empty text for that; -1 and an empty value say that there is no bundle.
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.appBundleRow(), -1);
        QVERIFY(!model.appBundle());
    }

    // Ticks go straight into the owning model; an unreadable item has no tick to give.
    void checkStateWritesTheModel()
    {
        UninstallViewModel viewModel(InstalledApp::fromBundle(u"/Applications/Example.app"_s));
        viewModel.setRelatedFiles(sampleFiles());
        RelatedFileListModel model(&viewModel);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QModelIndex caches = model.index(3);
        const QModelIndex container = model.index(4);
        QCOMPARE(caches.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
        QVERIFY(caches.flags() & Qt::ItemIsUserCheckable);
        // An invalid value means no check box at all; Qt::Unchecked would mean an empty one.
        QVERIFY(!container.data(Qt::CheckStateRole).isValid());
        QVERIFY(!(container.flags() & Qt::ItemIsUserCheckable));
        QVERIFY(!model.flags(model.index(1)).testFlag(Qt::ItemIsUserCheckable));

        QSignalSpy rowChanged(&viewModel, &UninstallViewModel::relatedFileChanged);
        QVERIFY(model.setData(caches, Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(!viewModel.relatedFiles().at(0).isSelected);
        QCOMPARE(caches.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
        // One signal per tick, and the index taken earlier shows the new state without being
        // fetched again.
        QCOMPARE(rowChanged.size(), 1);
        // Refused writes return false and leave the view model as it was.
        QVERIFY(!model.setData(container, Qt::Checked, Qt::CheckStateRole));
        QVERIFY(!model.setData(model.index(1), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(!viewModel.relatedFiles().at(1).isSelected);

        // A tick made elsewhere shows at once.
        viewModel.setSelected(sampleFiles().at(3).id(), true);
        // Item 3 is row 6. The id came from a second sampleFiles() list, so equal items must give
        // equal ids.
        QCOMPARE(model.index(6).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    }

    // A click anywhere on an item row toggles its tick, as a click on a check box's label does;
    // rows without a tick (headers, the bundle, unreadable items) ignore clicks.
    void clicksAnywhereOnTheRowToggle()
    {
        ListFixture list;
        QVERIFY(QTest::qWaitForWindowExposed(&list.view));
        const QRect row = list.view.visualRect(list.model.index(3));
        // The box itself, the middle of the row and a point near its top right corner; each click
        // must flip the tick once.
        const QList<QPoint> places {list.checkBox(3).center(), row.center(), QPoint(row.right() - 4, row.top() + 3)};
        bool selected = list.viewModel.relatedFiles().at(0).isSelected;
        for (const QPoint &place : places) {
            QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, place);
            selected = !selected;
            QCOMPARE(list.viewModel.relatedFiles().at(0).isSelected, selected);
        }
        // A double click counts once per click, never as an extra one.
        QTest::mouseDClick(list.view.viewport(), Qt::LeftButton, {}, row.center());
        // Three clicks took the tick from on to off; the double click's two flips cancel out, so
        // it is still off.
        QCOMPARE(list.viewModel.relatedFiles().at(0).isSelected, selected);

        const QRect unreadable = list.view.visualRect(list.model.index(4));
        QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, unreadable.center());
        QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, list.checkBox(4).center());
        QVERIFY(!list.viewModel.relatedFiles().at(1).isSelected);
        QVERIFY(list.viewModel.relatedFiles().at(1).isAccessRestricted);
        // Snapshot of the four ticks, so the clicks on rows 0 to 2 are shown to change none of
        // them and not just the first.
        auto ticks = [&] {
            QList<bool> selected;
            for (const RelatedFile &file : list.viewModel.relatedFiles())
                selected.append(file.isSelected);
            return selected;
        };
        const QList<bool> before = ticks();
        for (int other : {0, 1, 2})
            QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {},
                              list.view.visualRect(list.model.index(other)).center());
        QCOMPARE(ticks(), before);
    }

    // From the first Tab the keyboard works the list: the first item is current and shows the
    // focus, Up and Down pass over the headers and the bundle, Space toggles.
    void keyboardWorksTheListFromTheFirstTab()
    {
        QWidget window;
        // Created before the list, so it comes first in the tab order and Tab from it enters the
        // list.
        auto *before = new QPushButton(u"before"_s, &window);
        UninstallViewModel viewModel(InstalledApp::fromBundle(u"/Applications/Example.app"_s));
        viewModel.setRelatedFiles(sampleFiles());
        RelatedFileListModel model(&viewModel);
        RelatedFilesDelegate delegate;
        auto *view = new ItemRowsView(&window);
        view->setModel(&model);
        view->setItemDelegate(&delegate);
        view->setSelectionMode(QAbstractItemView::NoSelection);
        view->setGeometry(0, 30, 520, 360);
        window.resize(520, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), view);
        // Tab alone made row 3 current, though rows 0 to 2 come before it: they hold no item.
        QCOMPARE(view->currentIndex().row(), 3);

        // The current row is drawn with the focus frame in the accent colour.
        const QImage focused = view->viewport()->grab().toImage();
        const QRect row = view->visualRect(model.index(3));
        const QColor accent = accentColor(view->palette());
        // Looks along one line, 2 pixels below the row's top, for a pixel close to the accent
        // colour. Blending at the frame's edge can shift colours, so the three channel differences
        // may add up to 39: 10 + 12 + 8 = 30 counts, 20 + 15 + 10 = 45 doesn't.
        auto hasAccent = [&](const QImage &image) {
            for (int x = row.left(); x <= row.right(); ++x) {
                const QColor pixel = image.pixelColor(x, row.top() + 2);
                if (std::abs(pixel.red() - accent.red()) + std::abs(pixel.green() - accent.green())
                        + std::abs(pixel.blue() - accent.blue())
                    < 40)
                    return true;
            }
            return false;
        };
        QVERIFY(hasAccent(focused));

        QTest::keyClick(view, Qt::Key_Space);
        QVERIFY(!viewModel.relatedFiles().at(0).isSelected);
        QTest::keyClick(view, Qt::Key_Up);
        QCOMPARE(view->currentIndex().row(), 3); // the headers and the bundle are passed over
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), 4);
        QTest::keyClick(view, Qt::Key_Space); // unreadable: nothing to toggle
        QVERIFY(!viewModel.relatedFiles().at(1).isSelected);
        QTest::keyClick(view, Qt::Key_End);
        // End goes to the last item, which starts out unticked, so Space ticks it here while it
        // unticked row 3.
        QCOMPARE(view->currentIndex().row(), 6);
        QTest::keyClick(view, Qt::Key_Space);
        QVERIFY(viewModel.relatedFiles().at(3).isSelected);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), 6);
        QTest::keyClick(view, Qt::Key_Home);
        // Home means the first item, not row 0, which is a header.
        QCOMPARE(view->currentIndex().row(), 3);

        // A press on a header leaves the cursor on its item.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model.index(0)).center());
        QCOMPARE(view->currentIndex().row(), 3);
    }

    void rowMarks_data()
    {
        QTest::addColumn<RelatedFile>("file");
        QTest::addColumn<bool>("hasCheckBox");
        QTest::addColumn<QStringList>("badges");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("size");

        const QList<RelatedFile> files = sampleFiles();
        QTest::newRow("readable, sized") << files.at(0) << true << QStringList {} << files.at(0).path
                                         << size(1'500'000);
        // The detail line carries the access hint in place of the path, and the size stays empty.
        QTest::newRow("unreadable: the lock and the Full Disk Access line")
            << files.at(1) << false << QStringList {} << unreadableItemsText(1) << QString();
        QTest::newRow("admin and loose match, in that order")
            << files.at(2) << true << QStringList {u"relatedfiles.requiresAdmin"_s, u"relatedfiles.matchFuzzy"_s}
            << files.at(2).path << size(8192);
        // A copy of the plain item that differs in one field, so the badge can come from nothing
        // else.
        RelatedFile fuzzyOnly = files.at(0);
        fuzzyOnly.matchConfidence = RelatedFile::MatchConfidence::fuzzy;
        QTest::newRow("loose match alone")
            << fuzzyOnly << true << QStringList {u"relatedfiles.matchFuzzy"_s} << fuzzyOnly.path << size(1'500'000);
        QTest::newRow("unknown size: no size text")
            << files.at(3) << true << QStringList {} << files.at(3).path << QString();
        // Shared on top of the admin and loose-match marks: the third badge comes after the other
        // two, and the order of the list is part of the test.
        RelatedFile shared = files.at(2);
        shared.isSelected = false;
        shared.isIdentifierShared = true;
        QTest::newRow("a shared identifier says why the item is unticked")
            << shared << true
            << QStringList {u"relatedfiles.requiresAdmin"_s, u"relatedfiles.matchFuzzy"_s,
                            u"relatedfiles.sharedIdentifier"_s}
            << shared.path << size(8192);
    }

    void rowMarks()
    {
        QFETCH(RelatedFile, file);
        QFETCH(bool, hasCheckBox);
        QFETCH(QStringList, badges);
        QFETCH(QString, detail);
        QFETCH(QString, size);
        const RelatedFileRow row(file);
        QCOMPARE(row.hasCheckBox(), hasCheckBox);
        QCOMPARE(row.badgeKeys(), badges);
        QCOMPARE(row.detailText(), detail);
        QCOMPARE(row.sizeLabel(), size);
        QCOMPARE(row.kindLabel(), localizedName(file.kind));
        const QString why = localized(u"relatedfiles.sharedIdentifier.help"_s);
        const QString reason = localized(textKey(file.foundBy));
        QCOMPARE(row.reasonText(), reason);
        // The tooltip has the path, the reason and, for a shared identifier, the explanation, one
        // per line: two line breaks in that case, one otherwise.
        QCOMPARE(row.toolTipText(), file.path + u'\n' + reason + (file.isIdentifierShared ? u'\n' + why : QString()));
    }

    // Paths read from the home folder ("~/…") and from the platform root ("/…").
    void shownPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("homePath");
        QTest::addColumn<QString>("rootPath");
        QTest::addColumn<QString>("shown");
        const QString tree = u"/tmp/sample-mac"_s;
        QTest::newRow("in the home folder") << tree + u"/home/Library/Caches/com.a"_s << tree + u"/home"_s
                                            << tree + u"/root"_s << u"~/Library/Caches/com.a"_s;
        // The slash at the end of the home path is ignored, and the home folder itself becomes ~
        // without a slash.
        QTest::newRow("the home folder itself") << tree + u"/home"_s << tree + u"/home/"_s << u"/"_s << u"~"_s;
        QTest::newRow("under the platform root")
            << tree + u"/root/Library/PrivilegedHelperTools/com.a.helper"_s << tree + u"/home"_s << tree + u"/root"_s
            << u"/Library/PrivilegedHelperTools/com.a.helper"_s;
        // The path lies in both the root and the home. The home wins: the result is ~/Library/x
        // and not /Users/a/Library/x.
        QTest::newRow("a home inside the root")
            << u"/r/Users/a/Library/x"_s << u"/r/Users/a"_s << u"/r"_s << u"~/Library/x"_s;
        QTest::newRow("a root \"/\" changes nothing") << u"/Library/x"_s << u"/home/a"_s << u"/"_s << u"/Library/x"_s;
        // Home /home/alex is a prefix of this path as text but not as folders, so matching has to
        // stop at a slash.
        QTest::newRow("a name that only starts like the home")
            << u"/home/alexandra/x"_s << u"/home/alex"_s << u"/"_s << u"/home/alexandra/x"_s;
        QTest::newRow("elsewhere") << u"/Volumes/Disk/Example.app"_s << u"/home/a"_s << u"/srv/mac"_s
                                   << u"/Volumes/Disk/Example.app"_s;
    }

    void shownPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, homePath);
        QFETCH(QString, rootPath);
        QFETCH(QString, shown);
        QCOMPARE(PathText::shown(path, homePath, rootPath), shown);
    }

    // A long path gives up its front folders, whole, and keeps the item's name whole.
    void longPathsKeepTheirName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fitting"); // the text whose width is offered
        QTest::addColumn<QString>("expected");
        const QString path = u"~/Library/Group Containers/group.com.example.identifier/Library/Caches/final-item.db"_s;
        const QString e = QString(QChar(0x2026));
        QTest::newRow("fits") << path << path << path;
        // The offered width is exactly that of the expected text, so a text that just fits must be
        // kept.
        QTest::newRow("one folder goes") << path
                                         << e
                + u"/Group Containers/group.com.example.identifier/Library/Caches/final-item.db"_s
                                         << e
                + u"/Group Containers/group.com.example.identifier/Library/Caches/final-item.db"_s;
        QTest::newRow("all folders but the last go")
            << path << e + u"/Caches/final-item.db"_s << e + u"/Caches/final-item.db"_s;
        // One letter more room than the expected text needs, but too little for the Caches folder,
        // so the spare room stays unused.
        QTest::newRow("only the name is left") << path << e + u"/final-item.dbx"_s << e + u"/final-item.db"_s;
        // The room is one letter short of the form with PrivilegedHelperTools, so that folder goes
        // as a whole instead of being cut.
        QTest::newRow("a root path") << u"/Library/PrivilegedHelperTools/com.cascade.helper"_s
                                     << e + u"/PrivilegedHelperTools/com.cascade.helpe"_s
                                     << e + u"/com.cascade.helper"_s;
    }

    void longPathsKeepTheirName()
    {
        QFETCH(QString, text);
        QFETCH(QString, fitting);
        QFETCH(QString, expected);
        // Widths are measured with the caption font in use, not given in pixels, so the cases hold
        // for whatever font the system picks.
        const QFontMetrics metrics(font(TextStyle::caption));
        const QString shown = PathText::elided(text, metrics, metrics.horizontalAdvance(fitting));
        QCOMPARE(shown, expected);
    }

    // A name too long for the room alone loses its middle; nothing else is left to give.
    void aNameAloneMayLoseItsMiddle()
    {
        const QFontMetrics metrics(font(TextStyle::caption));
        // Room for the first 18 of the name's 34 characters, so neither the folders nor the whole
        // name fit; the checks leave open where exactly the middle is cut.
        const QString shown = PathText::elided(u"~/Library/com.example.a-very-long-name.plist"_s, metrics,
                                               metrics.horizontalAdvance(u"com.example.a-very"_s));
        QVERIFY2(shown.startsWith(u"com.exa"_s) && shown.endsWith(u"plist"_s) && shown.contains(QChar(0x2026)),
                 qPrintable(shown));
    }

    // Rows show their paths as read from the home folder, and the bundle row's mark is no box.
    void rowsShowReadablePaths()
    {
        const QString homePath = platform::Locations::instance().homePath();
        const QString path = homePath + u"/Library/Caches/com.example.app"_s;
        const RelatedFileRow row(item(path, RelatedFile::Kind::caches, 10));
        QCOMPARE(row.detailText(), u"~/Library/Caches/com.example.app"_s);
        QCOMPARE(row.elidedDetailText(10'000), u"~/Library/Caches/com.example.app"_s);

        // The second argument picks the mark: true gives the trash symbol, false the nosign one.
        const AppBundleRow bundle(InstalledApp::fromBundle(homePath + u"/Applications/Example.app"_s), true);
        QCOMPARE(bundle.shownPath(10'000), u"~/Applications/Example.app"_s);
        QCOMPARE(bundle.markSymbol(), u"trash"_s);
        QCOMPARE(AppBundleRow(InstalledApp::fromBundle(u"/System/Applications/Chess.app"_s), false).markSymbol(),
                 u"nosign"_s);
        QVERIFY(bundle.sizeLabel().isEmpty());
    }

    // What the rows draw: the bundle row's spinner while its size is unknown, the dimmed lock row.
    void paintedRows()
    {
        QImage image(480, 40, QImage::Format_ARGB32_Premultiplied);
        // Any pixel that isn't fully transparent counts as drawn, so the image has to be cleared
        // to transparent before each painting.
        auto paintedIn = [&](const QRect &area) {
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 0)
                        return true;
            return false;
        };
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.state = QStyle::State_Enabled;
        option.palette = QApplication::palette();

        InstalledApp app = InstalledApp::fromBundle(u"/Applications/Example.app"_s);
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter painter(&image);
            AppBundleRow(app, true).paint(&painter, option);
        }
        // Left of the spinner's place nothing is drawn while it spins; the size text reaches there.
        const QRect spinner = AppBundleRow::spinnerRect(option.rect);
        // An 11-pixel strip beside the spinner: with the spinner at x = 450 it covers 438 to 448
        // and leaves column 449 free, so ink that just touches the spinner's edge doesn't count.
        const QRect besideSpinner(spinner.left() - 12, spinner.top(), 11, spinner.height());
        QVERIFY(paintedIn(spinner));
        QVERIFY(!paintedIn(besideSpinner));
        app.bundleSizeBytes = 123'456'789;
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            AppBundleRow(app, true).paint(&painter, option);
        }
        QVERIFY(paintedIn(besideSpinner));

        // The lock of an unreadable row is drawn at 70 % of the opacity of a readable row's ink.
        auto strongestAlpha = [&](const RelatedFile &file) {
            image.fill(Qt::transparent);
            {
                QPainter painter(&image);
                RelatedFileRow(file).paint(&painter, option);
            }
            // The maximum is compared because pixels at a symbol's edges are only partly covered,
            // while its solid parts show the full opacity.
            int strongest = 0;
            // Columns 38 to 57 over the full row height of 40, so marks outside those columns
            // don't count.
            const QRect kindSymbol(8 + 20 + 10, 0, 20, 40);
            for (int y = kindSymbol.top(); y <= kindSymbol.bottom(); ++y)
                for (int x = kindSymbol.left(); x <= kindSymbol.right(); ++x)
                    strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
            return strongest;
        };
        // Path and kind are the same for both, so neither can account for the difference.
        const int plain = strongestAlpha(item(u"/a"_s, RelatedFile::Kind::container, 1));
        const int dimmed = strongestAlpha(restricted(u"/a"_s, RelatedFile::Kind::container));
        // At an opacity of 0.7 a strongest alpha of 200 becomes 140, and 137 to 143 pass; the
        // margin takes up rounding.
        QVERIFY2(std::abs(dimmed - int(plain * RelatedFileRow::restrictedOpacity)) <= 3,
                 qPrintable(u"%1 vs %2"_s.arg(dimmed).arg(plain)));
    }

    // Assistive technologies read each item row as the kind's label, described by the kind, the
    // path as shown, the size, the badges and why the item is offered.
    void accessibleDescriptions_data()
    {
        // The first part doubles as the row's accessible name; the parts joined with commas are
        // its description.
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("parts");
        const QString caches = home + u"/Library/Caches/com.example.app"_s;
        const QString container = home + u"/Library/Containers/com.example.app"_s;
        const QString support = u"/Library/Application Support/com.example.app"_s;
        const QString logs = home + u"/Library/Logs/Example"_s;
        QTest::newRow("sized") << 3
                               << QStringList {localizedName(RelatedFile::Kind::caches), PathText::shown(caches),
                                               size(1'500'000), localized(u"foundBy.identifier"_s)};
        QTest::newRow("unreadable") << 4
                                    << QStringList {localizedName(RelatedFile::Kind::container),
                                                    PathText::shown(container), unreadableItemsText(1),
                                                    localized(u"foundBy.identifier"_s)};
        QTest::newRow("both badges") << 5
                                     << QStringList {localizedName(RelatedFile::Kind::applicationSupport),
                                                     PathText::shown(support),
                                                     size(8192),
                                                     localized(u"relatedfiles.requiresAdmin"_s),
                                                     localized(u"relatedfiles.matchFuzzy"_s),
                                                     localized(u"foundBy.vendorFamily"_s)};
        // An unknown size is left out of the list, not put in as an empty part, which would leave
        // two commas in a row.
        QTest::newRow("size unknown") << 6
                                      << QStringList {localizedName(RelatedFile::Kind::logs), PathText::shown(logs),
                                                      localized(u"foundBy.name"_s)};
    }

    void accessibleDescriptions()
    {
        QFETCH(int, row);
        QFETCH(QStringList, parts);
        ListFixture list;
        QCOMPARE(list.model.index(row).data(Qt::AccessibleTextRole).toString(), parts.first());
        QCOMPARE(list.model.index(row).data(Qt::AccessibleDescriptionRole).toString(), parts.join(u", "_s));
    }

    // Item rows are checkable list items whose checked state follows the tick and whose toggle
    // action ticks them; the bundle row, the headers and an unreadable item are not checkable.
    void accessibility()
    {
        ListFixture list;
        QVERIFY(QTest::qWaitForWindowExposed(&list.view));
        QCOMPARE(list.model.index(3).data(Qt::AccessibleTextRole).toString(), localizedName(RelatedFile::Kind::caches));
        // Each row also says why it is offered, last in its description and in its tooltip.
        QVERIFY(list.model.index(3)
                    .data(Qt::AccessibleDescriptionRole)
                    .toString()
                    .endsWith(u", "_s + localized(u"foundBy.identifier"_s)));
        QVERIFY(list.model.index(6)
                    .data(Qt::AccessibleDescriptionRole)
                    .toString()
                    .endsWith(u", "_s + localized(u"foundBy.name"_s)));
        QVERIFY(list.model.index(5).data(Qt::ToolTipRole).toString().contains(localized(u"foundBy.vendorFamily"_s)));
        // The slash at the end is ignored, so the name is b and not empty.
        QCOMPARE(RelatedFileRow::lastPathComponent(u"/a/b/"_s), u"b"_s);

        // Qt keeps the interface in its own cache, so the test uses it and doesn't delete it.
        QAccessibleInterface *view = QAccessible::queryAccessibleInterface(&list.view);
        QVERIFY(view);
        QCOMPARE(view->role(), QAccessible::List);
        // Each model row is one child, headers included, so child n is row n.
        QCOMPARE(view->childCount(), list.model.rowCount());
        QCOMPARE(view->child(0)->role(), QAccessible::Heading);
        QCOMPARE(view->child(0)->text(QAccessible::Name), localized(u"relatedfiles.section.app"_s));

        QAccessibleInterface *bundle = view->child(1);
        QCOMPARE(bundle->role(), QAccessible::ListItem);
        QVERIFY(!bundle->state().checkable);
        QVERIFY(bundle->text(QAccessible::Description).contains(PathText::shown(u"/Applications/Example.app"_s)));

        QAccessibleInterface *caches = view->child(3);
        QCOMPARE(view->indexOfChild(caches), 3);
        QCOMPARE(caches->role(), QAccessible::ListItem);
        QCOMPARE(caches->text(QAccessible::Name), localizedName(RelatedFile::Kind::caches));
        QVERIFY(caches->text(QAccessible::Description).contains(u"com.example.app"_s));
        QVERIFY(caches->state().checkable);
        QVERIFY(caches->state().checked);
        // Accessible rectangles are in screen coordinates, so the viewport is mapped to the screen
        // before comparing.
        QVERIFY(caches->rect().intersects(
            QRect(list.view.viewport()->mapToGlobal(QPoint(0, 0)), list.view.viewport()->size())));

        QAccessibleInterface *unreadable = view->child(4);
        QVERIFY(!unreadable->state().checkable);
        QVERIFY(!unreadable->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));

        // Unticked is told apart from "no tick": still checkable, not checked.
        QAccessibleInterface *logs = view->child(6);
        QVERIFY(logs->state().checkable);
        QVERIFY(!logs->state().checked);
        QAccessibleActionInterface *toggle = logs->actionInterface();
        QVERIFY(toggle);
        QVERIFY(toggle->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        // Runs the action by name, as a screen reader does. The tick must arrive in the view model
        // and show in the same interface, without asking for a new one.
        toggle->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(list.viewModel.relatedFiles().at(3).isSelected);
        QVERIFY(logs->state().checked);
        caches->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(!list.viewModel.relatedFiles().at(0).isSelected);
        QVERIFY(!caches->state().checked);

        // Focus follows the keyboard cursor.
        list.view.setFocus();
        // A row counts as focused when the list has the keyboard focus and the row is current, so
        // both are set.
        list.view.setCurrentIndex(list.model.index(5));
        QVERIFY(view->child(5)->state().focused);
        QVERIFY(!caches->state().focused);
    }
};

KESTRUNE_WIDGET_TEST_MAIN(RelatedFileRowsTest)
#include "tst_relatedfilerows.moc"
