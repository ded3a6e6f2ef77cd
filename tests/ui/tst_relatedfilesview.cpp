/*
 * Drives the screen that lists an application's related files the way a user would, and checks
 * what it shows and what ends up on disk. A test first builds a tree with a bundle and files in
 * it, then shows the screen over that tree, waits for the search, and clicks or types its way
 * through the alerts and the confirmation sheet. The search, the quitting and the move run
 * asynchronously, so steps are joined by waits on signals, model state or visible windows. The
 * tree is declared before the screen, so it outlives it. One scenario runs in a child process
 * under an unprivileged user and hands its findings back as text.
 */
#include "base/appsettings.h"
#include "base/localization.h"
#include "catalogue/applistviewmodel.h"
#include "catalogue/sizetext.h"
#include "platform/localeservice.h"
#include "platform/pools.h"
#include "removalfixture.h"
#include "support/await.h"
#include "support/trashreader.h"
#include "support/unprivileged.h"
#include "support/widgettestmain.h"
#include "ui/adminrequiredpromptview.h"
#include "ui/confirmzapview.h"
#include "ui/contentview.h"
#include "ui/failedremovals.h"
#include "ui/fulldiskaccesspromptview.h"
#include "ui/mainwindow.h"
#include "ui/progressview.h"
#include "ui/relatedfilelistmodel.h"
#include "ui/relatedfilerow.h"
#include "ui/relatedfilesview.h"
#include "ui/smallprogressview.h"

#include <cstdio>

#include <unistd.h>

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
using Summary = UninstallViewModel::ZapSummary;
using Owner = test::RemovalTree::Owner;

namespace {

// Formats an expected byte count with sizeText and the locale service's current locale, so these
// expectations do not depend on one fixed way of writing numbers.
QString size(qint64 bytes)
{
    return sizeText(bytes, platform::LocaleService::instance().locale());
}

// The screen on its own, counting its uninstalled() signal.
struct Screen
{
    // The signal is connected before the view is shown, so no emission can be missed. The lambda
    // holds a pointer to this object, which therefore has to stay where it was built; with the
    // view as the context object, the connection ends together with the view.
    Screen(const InstalledApp &app) : view(app)
    {
        QObject::connect(&view, &DetailScreen::uninstalled, &view, [this] { ++uninstalled; });
        view.resize(640, 520);
        view.show();
    }

    // Shown, with its search ended.
    bool scanned()
    {
        if (!QTest::qWaitForWindowExposed(&view))
            return false;
        // qWait keeps the event loop turning, so results that arrive through queued calls can be
        // delivered while this polls every 10 ms. The loop waits for the list page as well as for
        // the end of the search, because tests go on to use the rows. After 30 seconds it gives
        // up, and the return value tells whether the search had ended.
        QElapsedTimer waited;
        waited.start();
        while ((view.viewModel()->isScanning() || view.content() != RelatedFilesView::Content::list)
               && waited.elapsed() < 30000)
            QTest::qWait(10);
        return !view.viewModel()->isScanning();
    }

    // Clicks the check box of an item's row.
    void clickCheckBox(const QString &path)
    {
        // The model turns the path into a row, so the item must already be listed; call scanned()
        // first.
        const QModelIndex index = view.listModel()->index(view.listModel()->row(path));
        QStyleOptionViewItem option;
        // initFrom does not fill in the view item's widget, and it sets the rectangle to that of
        // the whole list, so both are set by hand. checkBoxRect works from this option, and its
        // centre is where the click lands. visualRect gives viewport coordinates, which is why the
        // click is sent to the viewport and not to the list view.
        option.initFrom(view.listView());
        option.widget = view.listView();
        option.rect = view.listView()->visualRect(index);
        QTest::mouseClick(view.listView()->viewport(), Qt::LeftButton, {},
                          RelatedFileRow::checkBoxRect(option).center());
    }

    // Null while there is no sheet, and also when the sheet holds some other kind of content.
    // Tests poll this after pressing the remove button, so a null result means "not yet" and has
    // to be checked before use.
    ConfirmZapView *sheetContent() const
    {
        return view.confirmationSheet() ? qobject_cast<ConfirmZapView *>(view.confirmationSheet()->content()) : nullptr;
    }

    // Declared before the view, so it is set to 0 before the view exists and is still there while
    // the view is being destroyed.
    int uninstalled = 0;
    RelatedFilesView view;
};

// Where a key typed into a window goes: its focus widget, else the window itself.
QWidget *keyTarget(QWidget *window)
{
    return window->focusWidget() ? window->focusWidget() : window;
}

// A missing alert gives an empty list, whereas an alert with empty text gives a list with one
// empty string, so the two cannot be confused in a comparison.
QStringList informativeLines(const QMessageBox *alert)
{
    return alert ? alert->informativeText().split(u'\n') : QStringList {};
}

// The counts alone, to compare with a table's expectation.
std::optional<Summary> countsOf(std::optional<Summary> summary)
{
    // The expectations spell out just the four counters, as in {3, 1, true, 0}, and leave results
    // and historyId empty. Both are emptied here, or a correct run would compare unequal. The
    // summary is taken by value, so the view's own copy keeps its details.
    if (summary) {
        summary->results.clear();
        summary->historyId.reset();
    }
    return summary;
}

// The English sentence for an item that was gone when its move was tried. The name is the last
// part of the path, not the whole path.
QString missingText(const QString &name)
{
    return u"\u201C%1\u201D couldn\u2019t be moved to the Trash because it doesn\u2019t exist."_s.arg(name);
}

} // namespace

// Both types are used as columns of test data, and addColumn needs them known to the meta-type
// system. The macro has to stand outside the namespaces.
Q_DECLARE_METATYPE(Summary)
Q_DECLARE_METATYPE(QList<kestrune::RemovalResult>)

namespace QTest {
// Lets a failed QCOMPARE print the counters. QTest frees the text with delete[], which is why it
// comes from qstrdup. The specialisation is for the optional, so both sides of a comparison have
// to be std::optional<Summary> for it to be chosen.
template<> char *toString(const std::optional<Summary> &summary)
{
    if (!summary)
        return qstrdup("none");
    return qstrdup(QStringLiteral("{succeeded %1, failed %2, appRemoved %3, launchAgentBootoutFailures %4}")
                       .arg(summary->succeeded)
                       .arg(summary->failed)
                       .arg(summary->appRemoved ? u"true"_s : u"false"_s)
                       .arg(summary->launchAgentBootoutFailures)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

// Runs as an unprivileged user over the tree that HOME and KESTRUNE_ROOT point at: the screen's
// search, one line per item (path, restricted flag, tick), so that the parent can show them.
KESTRUNE_TEST_SCENARIO(scanAsUnprivileged)
{
    // The first argument is the path of the bundle. The search has to be awaited before the list
    // is read, since the files are taken from the model right afterwards.
    UninstallViewModel model(InstalledApp::fromBundle(arguments.value(0)));
    test::await(model.scan());
    for (const RelatedFile &file : model.relatedFiles()) {
        // Four fields separated by tabs, with the kind as its integer value between the path and
        // the two flags. The parent splits on newlines and tabs and insists on four fields, so a
        // change here has to be matched there, and paths in the tree must contain neither
        // character.
        std::printf("%s\t%d\t%d\t%d\n", file.path.toUtf8().constData(), int(file.kind), file.isAccessRestricted ? 1 : 0,
                    file.isSelected ? 1 : 0);
    }
    return 0;
}

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. QVERIFY and QCOMPARE return from the slot when they fail, so
// cleaning up is left to the destructors of the local objects.
class RelatedFilesViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and each row of data, so an earlier test cannot leave the onboarding
    // setting in another state.
    void init() { AppSettings::shared().setHasCompletedOnboarding(true); }

    void scanningShowsOnlyTheIndicator()
    {
        test::RemovalTree tree;
        const InstalledApp app = tree.makeBundle(u"/Applications/Example.app"_s, u"Example"_s, u"com.example.app"_s);
        QVERIFY(tree.create(u"~/Library/Caches/com.example.app/cache.db"_s));
        // Both pools are held back before the screen is built, so the search cannot end while the
        // state in between is being checked. Created after the screen, the gates could come too
        // late and the list might already be showing.
        test::PoolGate userWork(platform::userInitiatedPool());
        test::PoolGate utilityWork(platform::utilityPool());
        Screen screen(app);
        QVERIFY(QTest::qWaitForWindowExposed(&screen.view));
        QVERIFY(screen.view.viewModel()->isScanning());
        QCOMPARE(screen.view.content(), RelatedFilesView::Content::progress);
        QCOMPARE(screen.view.progressView()->labelText(), localized(u"relatedfiles.scanning"_s));
        QVERIFY(!screen.view.removeButton()->isEnabled());
        QCOMPARE(screen.view.findChild<QLabel *>(u"name"_s)->text(), u"Example"_s);
        QCOMPARE(screen.view.findChild<QLabel *>(u"version"_s)->text(), u"2.4.1"_s);

        // From here the held work may run, and scanned() waits for its result.
        userWork.open();
        utilityWork.open();
        QVERIFY(screen.scanned());
        QCOMPARE(screen.view.content(), RelatedFilesView::Content::list);
        QVERIFY(screen.view.removeButton()->isEnabled());
        // Three rows are there in every case, with the bundle at index 1; the fourth is the caches
        // folder. An empty result also gives four rows, because a row with the empty text then
        // takes index 3.
        QCOMPARE(screen.view.listModel()->rowCount(), 4);
    }

    // The bundle's share of the totals, its mark and the remove button follow canRemoveApp.
    void bundlesThatMayNotBeRemoved_data()
    {
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<bool>("removable");
        QTest::newRow("an ordinary application") << u"/Applications/Example.app"_s << true;
        QTest::newRow("under /System/") << u"/System/Applications/Example.app"_s << false;
    }

    void bundlesThatMayNotBeRemoved()
    {
        QFETCH(QString, bundle);
        QFETCH(bool, removable);
        test::RemovalTree tree;
        InstalledApp app = tree.makeBundle(bundle, u"Example"_s, u"com.example.app"_s);
        // The size is set by hand so that the bundle's share is a known number and does not depend
        // on what the fixture wrote to disk.
        app.bundleSizeBytes = 5'000'000;
        QVERIFY(tree.create(u"~/Library/Caches/com.example.app/cache.db"_s, 40'000));
        Screen screen(app);
        QVERIFY(screen.scanned());
        const QModelIndex bundleRow = screen.view.listModel()->index(1);
        QCOMPARE(bundleRow.data(RelatedFileListModel::SymbolRole).toString(), removable ? u"trash"_s : u"nosign"_s);
        // The size of the related items is read from the model, with just a lower bound of the
        // 40,000 bytes written, because the size counted for a file may be larger than its
        // contents. The expected texts below are built from this value.
        const qint64 selected = screen.view.viewModel()->selectedBytes();
        QVERIFY(selected >= 40'000);
        // A removable bundle adds its 5,000,000 bytes to the total, so the total is 5,000,000 plus
        // the selected bytes. One that must stay adds 0, although its size is known, and the total
        // is then the selected bytes alone.
        const qint64 share = removable ? 5'000'000 : 0;
        QCOMPARE(screen.view.totalLabel()->text(), localizedFormat(u"relatedfiles.total"_s, {size(share + selected)}));
        QCOMPARE(screen.view.breakdownLabel()->text(),
                 localizedFormat(u"relatedfiles.breakdown"_s, {size(share), size(selected)}));
        if (!removable)
            QVERIFY(screen.view.breakdownLabel()->text().startsWith(u"App: 0 bytes"_s));
        QCOMPARE(screen.view.removeButton()->isEnabled(), removable);
        // The click is sent in both rows. A disabled button ignores it, so for the bundle under
        // /System/ no confirmation may come up.
        QTest::mouseClick(screen.view.removeButton(), Qt::LeftButton);
        QCOMPARE(screen.view.showingConfirmation(), removable);
    }

    // Nothing found: the empty text, and the uninstall still moves the bundle, with the indicator
    // shown and the button disabled while it runs; success is only the sound and the callback.
    void noRelatedItemsStillMovesTheBundle()
    {
        test::RemovalTree tree;
        const InstalledApp app = tree.makeBundle(u"/Applications/Lonely.app"_s, u"Lonely"_s, u"com.example.lonely"_s);
        Screen screen(app);
        QVERIFY(screen.scanned());
        RelatedFileListModel *rows = screen.view.listModel();
        // The count matches that of a search that found one item, so the type of row 3 is what
        // tells the two apart.
        QCOMPARE(rows->rowCount(), 4);
        QCOMPARE(rows->rowType(3), RelatedFileListModel::RowType::emptyFiles);
        QCOMPARE(rows->index(3).data().toString(), localized(u"relatedfiles.empty.title"_s));
        QVERIFY(!screen.view.fullDiskAccessPrompt()->isVisible());

        QTest::mouseClick(screen.view.removeButton(), Qt::LeftButton);
        // The application is not running, so the question about quitting is skipped and the
        // confirmation sheet comes directly.
        QVERIFY(!screen.view.runningAlert());
        QTRY_VERIFY(screen.sheetContent() && screen.view.confirmationSheet()->isVisible());
        QCOMPARE(screen.sheetContent()->listedPaths(), QStringList {app.path});

        // The spy has to exist before the move starts, or a quick finish could go unnoticed.
        QSignalSpy finished(&screen.view, &RelatedFilesView::uninstallFinished);
        {
            // Holding the pool keeps the move unfinished, so the indicator and the disabled button
            // can be observed without a race. The gate goes at the end of this block, and the move
            // can then run to its end.
            test::PoolGate moves(platform::userInitiatedPool());
            screen.sheetContent()->moveButton()->click();
            QVERIFY(!screen.view.showingConfirmation());
            QTRY_VERIFY(!screen.view.confirmationSheet());
            QVERIFY(screen.view.viewModel()->isZapping());
            QVERIFY(screen.view.zapIndicator()->isVisible());
            QVERIFY(!screen.view.removeButton()->isEnabled());
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QVERIFY(!screen.view.zapIndicator()->isVisible());
        QVERIFY(test::RemovalTree::isInTrash(app.path));
        QVERIFY(!QFileInfo::exists(app.path));
        // One item moved, the bundle itself, with no failures: the bundle counts among the
        // succeeded items as well as setting appRemoved.
        QCOMPARE(countsOf(screen.view.zapSummary()), std::optional<Summary>(Summary {1, 0, true, 0}));
        QCOMPARE(tree.sound().played, QStringList {u"complete"_s});
        QCOMPARE(screen.uninstalled, 1);
        QVERIFY(!screen.view.failureAlert());
    }

    void administratorBanner_data()
    {
        QTest::addColumn<bool>("rootOwned");
        QTest::newRow("owned by the superuser") << true;
        QTest::newRow("owned by the user") << false;
    }

    void administratorBanner()
    {
        QFETCH(bool, rootOwned);
        // Giving a file to the superuser takes superuser rights. Run as an ordinary user, this row
        // is skipped while the other one still runs.
        if (rootOwned && ::geteuid() != 0)
            QSKIP("only the superuser can make a bundle the superuser owns");
        test::RemovalTree tree;
        // The recording desktop is declared before the override that refers to it, so the override
        // is undone first. It notes which paths were to be revealed, and the button's effect is
        // checked against that list.
        test::RecordingDesktop desktop;
        const platform::ServiceOverride<platform::Desktop> replaced(desktop);
        const InstalledApp app = tree.makeBundle(u"/Applications/Example.app"_s, u"Example"_s, u"com.example.app"_s,
                                                 rootOwned ? Owner::superuser : Owner::user);
        Screen screen(app);
        QVERIFY(screen.scanned());
        AdminRequiredPromptView *banner = screen.view.adminPrompt();
        QCOMPARE(banner->isVisible(), rootOwned);
        if (!rootOwned)
            return;
        QCOMPARE(banner->text(), localized(u"admin.required.prompt"_s));
        // Above the list.
        QVERIFY(banner->geometry().bottom() < screen.view.listView()->mapTo(&screen.view, QPoint(0, 0)).y());
        banner->button()->click();
        QCOMPARE(desktop.revealed, QStringList {app.path});
    }

    // Unreadable items can only be produced for a user who is refused; the search runs as one in a
    // child, and what it found is shown here.
    void unreadableItemsShowTheFullDiskAccessBanner_data()
    {
        // The names are the containers the search will be refused, so their number is also the
        // expected count of restricted items.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << QStringList {u"com.example.app"_s} << localized(u"access.unreadable.singular"_s);
        QTest::newRow("two") << QStringList {u"com.example.app"_s, u"com.example.app.helper"_s}
                             << u"Kestrune can’t read 2 items with your user rights."_s;
    }

    void unreadableItemsShowTheFullDiskAccessBanner()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, text);
        test::RemovalTree tree;
        const InstalledApp app = tree.makeBundle(u"/Applications/Example.app"_s, u"Example"_s, u"com.example.app"_s);
        QVERIFY(tree.create(u"~/Library/Caches/com.example.app/cache.db"_s));
        for (const QString &name : names)
            QVERIFY(tree.home().makeFolder(u"Library/Containers/"_s + name));
        // The child runs as another user, who has to be able to pass through these folders. The
        // caches folder and the bundle's contents are opened up so that just the containers are
        // refused, which keeps the expected count equal to the number of names.
        QVERIFY(test::makeTraversableForEveryone(tree.path(u"~/Library/Caches/com.example.app"_s)));
        QVERIFY(test::makeTraversableForEveryone(app.path + u"/Contents"_s));
        QVERIFY(tree.home().setMode(u"Library/Containers"_s, 0444)); // listable, not searchable
        // The child gets the same tree through HOME and KESTRUNE_ROOT; without them it would
        // search the places of the real user.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, tree.homePath());
        environment.insert(u"KESTRUNE_ROOT"_s, tree.rootPath());
        const test::ChildResult child = test::runUnprivileged(u"scanAsUnprivileged"_s, {app.path}, environment);
        // The mode is put back before the child's result is checked, because a failing check
        // returns at once and would leave the folder closed. The search further down, in this
        // process, also needs it readable: it expects no restricted items.
        QVERIFY(tree.home().setMode(u"Library/Containers"_s, 0755));
        QVERIFY2(child.exitCode == 0, child.errors.constData());

        // Rebuilds the child's findings from its output. Confidence and the administrator flag are
        // not part of a line, so they get fixed values here.
        QList<RelatedFile> found;
        for (const QString &line : QString::fromUtf8(child.output).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(u'\t');
            // Checked before the fields are read, since at() must not be called with an index
            // beyond the end.
            QCOMPARE(fields.size(), 4);
            RelatedFile file {};
            file.path = fields.at(0);
            file.kind = RelatedFile::Kind(fields.at(1).toInt());
            file.isAccessRestricted = fields.at(2) == u"1"_s;
            file.isSelected = fields.at(3) == u"1"_s;
            file.matchConfidence = RelatedFile::MatchConfidence::exact;
            file.requiresAdmin = false;
            found.append(file);
        }
        const auto restricted = std::count_if(found.cbegin(), found.cend(),
                                              [](const RelatedFile &file) { return file.isAccessRestricted; });
        QCOMPARE(restricted, names.size());

        Screen screen(app);
        QVERIFY(screen.scanned());
        // With the mode restored, this screen's own search finds nothing unreadable, so the banner
        // that appears after the next step comes from the list handed in.
        QVERIFY(!screen.view.fullDiskAccessPrompt()->isVisible());
        // Replaces the result of the finished search. Doing this before scanned() returned would
        // let the running search overwrite it.
        screen.view.viewModel()->setRelatedFiles(found);
        QCOMPARE(screen.view.restrictedCount(), names.size());
        QVERIFY(screen.view.fullDiskAccessPrompt()->isVisible());
        QCOMPARE(screen.view.fullDiskAccessPrompt()->text(), text);
        // Its button shows the folder that refused to be searched.
        QCOMPARE(screen.view.fullDiskAccessPrompt()->folder(), tree.path(u"~/Library/Containers"_s));
        // Their rows carry the lock instead of a check box, and clicking them ticks nothing.
        const QString container = tree.path(u"~/Library/Containers/"_s) + names.first();
        const QModelIndex row = screen.view.listModel()->index(screen.view.listModel()->row(container));
        QVERIFY(row.isValid());
        QVERIFY(!row.data(Qt::CheckStateRole).isValid());
        // Clicks the place where a check box would be. The count of selected files has to stay at
        // 1; a tick on the container would have made it 2.
        screen.clickCheckBox(container);
        QVERIFY(screen.view.viewModel()->selectedFiles().size() == 1);
    }

    // The one long test: an application that ignores the request to quit keeps everything in place.
    void applicationThatRefusesToQuit()
    {
        test::RemovalTree tree;
        const InstalledApp app = tree.makeBundle(u"/Applications/Stubborn.app"_s, u"Stubborn"_s,
                                                 u"com.example.stubborn"_s, Owner::user, u"/bin/sh"_s);
        // The result is null if the application could not be started, and the rest of the test
        // makes sense only with a live process.
        QProcess *process = tree.launchRefusing(app);
        QVERIFY(process);
        Screen screen(app);
        QVERIFY(screen.scanned());
        QVERIFY(screen.view.viewModel()->isAppRunning());

        QTest::mouseClick(screen.view.removeButton(), Qt::LeftButton);
        // The alert exists as soon as the click returns but becomes visible later, hence a plain
        // check for the pointer and a wait for its visibility.
        QMessageBox *alert = screen.view.runningAlert();
        QVERIFY(alert);
        QTRY_VERIFY(alert->isVisible());
        QCOMPARE(alert->text(), u"Stubborn Is Still Running"_s);
        QCOMPARE(alert->informativeText(), localized(u"running.message"_s));
        auto *quit = alert->findChild<QPushButton *>(u"quitAndContinueButton"_s);
        QCOMPARE(quit->text(), localized(u"running.quitAndContinue"_s));
        QCOMPARE(alert->defaultButton(), quit);
        QCOMPARE(alert->findChild<QPushButton *>(u"cancelButton"_s)->text(), localized(u"common.cancel"_s));

        // The clock starts before the button is pressed, so the measured time covers the whole
        // wait. The spy is also set up first and is kept for the second attempt further down.
        QElapsedTimer waited;
        waited.start();
        QSignalSpy attempt(&screen.view, &RelatedFilesView::quitAttemptFinished);
        quit->click();
        QVERIFY(!screen.view.showingRunningAlert());
        // While it waits, the indicator turns and says what for, and the button cannot be pressed again.
        QVERIFY(screen.view.isWaitingForQuit());
        QVERIFY(screen.view.zapIndicator()->isVisible());
        QVERIFY(screen.view.quitWaitLabel()->isVisible());
        QCOMPARE(screen.view.quitWaitLabel()->text(), u"Waiting for Stubborn to quit\u2026"_s);
        QVERIFY(!screen.view.removeButton()->isEnabled());
        // The limit of 30 seconds has to stay above quitTimeout. If that constant is raised past
        // it, this fails although the screen behaves correctly.
        QTRY_COMPARE_WITH_TIMEOUT(attempt.size(), 1, 30000);
        QVERIFY(!screen.view.quitWaitLabel()->isVisible());
        // The attempt may not give up early. The 50 ms of slack keep a timer that fires slightly
        // ahead of time from failing the test.
        QVERIFY(waited.elapsed() >= std::chrono::milliseconds(UninstallViewModel::quitTimeout).count() - 50);
        // The signal's argument tells whether the application has quit. False leads to the second
        // alert and not to the confirmation sheet.
        QCOMPARE(attempt.first().at(0).toBool(), false);
        QVERIFY(screen.view.showingQuitFailedAlert());
        QMessageBox *failed = screen.view.quitFailedAlert();
        QTRY_VERIFY(failed && failed->isVisible());
        QCOMPARE(failed->text(), u"Couldn’t Quit Stubborn"_s);
        QCOMPARE(failed->informativeText(), localized(u"running.quitFailed.message"_s));
        QVERIFY(!screen.view.showingConfirmation());
        QVERIFY(!screen.view.confirmationSheet());

        // Cancel is the default and leaves it running; ending it is the user's explicit choice.
        auto *force = failed->findChild<QPushButton *>(u"forceQuitButton"_s);
        QVERIFY(force);
        QCOMPARE(force->text(), localized(u"running.forceQuit"_s));
        QCOMPARE(failed->defaultButton(), failed->findChild<QPushButton *>(u"cancelButton"_s));
        // After the refusal nothing has changed: the bundle is in its place and the process is
        // alive.
        QVERIFY(QFileInfo::exists(app.path));
        QCOMPARE(process->state(), QProcess::Running);
        QVERIFY(screen.view.viewModel()->isAppRunning());

        force->click();
        QVERIFY(!screen.view.showingQuitFailedAlert());
        // Forcing ends in the same signal as asking, so the spy now holds two entries: false from
        // the refusal and true from this attempt.
        QTRY_COMPARE_WITH_TIMEOUT(attempt.size(), 2, 10000);
        QCOMPARE(attempt.at(1).at(0).toBool(), true);
        // QProcess learns of the exit through the event loop, so its state can lag behind the
        // view's own finding and is waited for.
        QTRY_COMPARE(process->state(), QProcess::NotRunning);
        QVERIFY(!screen.view.viewModel()->isAppRunning());
        // Once the application has ended, the flow goes on to the confirmation by itself. Nothing
        // is moved before that is accepted, so the bundle still exists.
        QTRY_VERIFY(screen.sheetContent() && screen.view.confirmationSheet()->isVisible());
        QVERIFY(QFileInfo::exists(app.path));
    }

    // Cancel leaves the application running; quit and continue waits for it, then the sheet comes,
    // and Escape there cancels without touching anything.
    void applicationThatQuits()
    {
        test::RemovalTree tree;
        const InstalledApp app = tree.makeBundle(u"/Applications/Polite.app"_s, u"Polite"_s, u"com.example.polite"_s);
        QVERIFY(tree.create(u"~/Library/Caches/com.example.polite/cache.db"_s));
        QProcess *process = tree.launchQuitting(app);
        QVERIFY(process);
        Screen screen(app);
        QVERIFY(screen.scanned());

        QTest::mouseClick(screen.view.removeButton(), Qt::LeftButton);
        QTRY_VERIFY(screen.view.runningAlert() && screen.view.runningAlert()->isVisible());
        // Keys go to the widget with the focus, and that is settled once the alert is the active
        // window; a key sent earlier could miss the button.
        QVERIFY(QTest::qWaitForWindowActive(screen.view.runningAlert()));
        QTest::keyClick(keyTarget(screen.view.runningAlert()), Qt::Key_Escape);
        QVERIFY(!screen.view.showingRunningAlert());
        // The flag falls at once, but the alert object goes away a little later. Waiting for that
        // makes sure the next round meets a new alert and not the old one.
        QTRY_VERIFY(!screen.view.runningAlert());
        QVERIFY(!screen.view.showingConfirmation());
        QCOMPARE(process->state(), QProcess::Running);

        // Return presses the focused button: Tab to cancel, Return, and nothing is quit.
        QTest::mouseClick(screen.view.removeButton(), Qt::LeftButton);
        QTRY_VERIFY(screen.view.runningAlert() && screen.view.runningAlert()->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(screen.view.runningAlert()));
        auto *cancel = screen.view.runningAlert()->findChild<QPushButton *>(u"cancelButton"_s);
        QCOMPARE(screen.view.runningAlert()->focusWidget(), screen.view.runningAlert()->defaultButton());
        // The order of the buttons may differ between platforms, so Tab is pressed until cancel
        // has the focus. Four presses at most keep the loop finite if it is never reached, and the
        // comparison after it then reports that.
        for (int tabs = 0; tabs < 4 && screen.view.runningAlert()->focusWidget() != cancel; ++tabs)
            QTest::keyClick(keyTarget(screen.view.runningAlert()), Qt::Key_Tab);
        QCOMPARE(screen.view.runningAlert()->focusWidget(), cancel);
        QTest::keyClick(keyTarget(screen.view.runningAlert()), Qt::Key_Return);
        QVERIFY(!screen.view.showingRunningAlert());
        QTRY_VERIFY(!screen.view.runningAlert());
        // Absence cannot be waited for, so the event loop gets 100 ms in which a confirmation
        // started by mistake would show up.
        QTest::qWait(100);
        QVERIFY(!screen.view.showingConfirmation());
        QCOMPARE(process->state(), QProcess::Running);
        QVERIFY(screen.view.viewModel()->isAppRunning());

        QTest::mouseClick(screen.view.removeButton(), Qt::LeftButton);
        QTRY_VERIFY(screen.view.runningAlert() && screen.view.runningAlert()->isVisible());
        // Created after the two cancelled rounds, so its first entry belongs to this attempt.
        QSignalSpy attempt(&screen.view, &RelatedFilesView::quitAttemptFinished);
        QVERIFY(QTest::qWaitForWindowActive(screen.view.runningAlert()));
        // No Tab this time: the focus is on the default button, so Return asks the application to
        // quit.
        QTest::keyClick(keyTarget(screen.view.runningAlert()), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(attempt.size(), 1, 20000);
        QCOMPARE(attempt.first().at(0).toBool(), true);
        QVERIFY(!screen.view.viewModel()->isAppRunning());
        QTRY_VERIFY(screen.sheetContent() && screen.view.confirmationSheet()->isVisible());
        // The bundle comes first, followed by the one related item that was found.
        QCOMPARE(screen.sheetContent()->listedPaths(),
                 (QStringList {app.path, tree.path(u"~/Library/Caches/com.example.polite"_s)}));

        QVERIFY(QTest::qWaitForWindowActive(screen.view.confirmationSheet()));
        QTest::keyClick(keyTarget(screen.view.confirmationSheet()), Qt::Key_Escape);
        QVERIFY(!screen.view.showingConfirmation());
        QTRY_VERIFY(!screen.view.confirmationSheet());
        // Gives a move started by mistake some time to show itself before the files are checked.
        QTest::qWait(50);
        QVERIFY(QFileInfo::exists(app.path));
        QVERIFY(QFileInfo::exists(tree.path(u"~/Library/Caches/com.example.polite"_s)));
        QVERIFY(!screen.view.zapSummary());
        QCOMPARE(screen.uninstalled, 0);
    }

    // Through the main window: select, untick one item, remove, Return in the sheet. The bundle and
    // the ticked items are in the Trash, the agent was unloaded first, the sound played once, the
    // application left the list and no alert came up.
    void completeUninstallFromTheWindow()
    {
        test::RemovalTree tree;
        const InstalledApp app = tree.makeBundle(u"/Applications/Example.app"_s, u"Example"_s, u"com.example.app"_s);
        const QString caches = tree.path(u"~/Library/Caches/com.example.app"_s);
        const QString prefs = tree.path(u"~/Library/Preferences/com.example.app.plist"_s);
        const QString agent = tree.path(u"~/Library/LaunchAgents/com.example.app.helper.plist"_s);
        const QString logs = tree.path(u"~/Library/Logs/com.example.app"_s);
        QVERIFY(tree.create(u"~/Library/Caches/com.example.app/cache.db"_s, 100'000));
        QVERIFY(tree.create(u"~/Library/Preferences/com.example.app.plist"_s));
        QVERIFY(tree.createAgent(u"~/Library/LaunchAgents/com.example.app.helper.plist"_s, u"com.example.app.helper"_s,
                                 app.path + u"/Contents/MacOS/Example"_s));
        QVERIFY(tree.create(u"~/Library/Logs/com.example.app/run.log"_s));

        MainWindow window;
        ContentView *content = window.contentView();
        window.resize(900, 600);
        window.show();
        // The window fills its list asynchronously, and an application has to be listed before it
        // can be selected.
        QTRY_VERIFY(content->listViewModel()->app(app.path).has_value());
        content->setSelectedAppID(app.path);
        // QPointer turns null when the screen is deleted. The window drops the screen after the
        // uninstall, and a plain pointer would be left dangling and could not show that.
        QPointer<RelatedFilesView> screen = qobject_cast<RelatedFilesView *>(content->detailScreen());
        QVERIFY(screen);
        // The search has to be over and the caches row present before rows are clicked. Related
        // items come after the bundle, so a found row is greater than 0.
        QTRY_VERIFY(!screen->viewModel()->isScanning() && screen->listModel()->row(caches) > 0);
        // The window measures the bundle and hands the size to the same screen.
        QTRY_VERIFY(screen->viewModel()->app().bundleSizeBytes.has_value());
        // The measured size must not replace the screen. A new one would start with a new search
        // and lose the ticks.
        QCOMPARE(content->detailScreen(), screen.data());
        QVERIFY(screen->breakdownLabel()->text().startsWith(u"App: "_s
                                                            + size(*screen->viewModel()->app().bundleSizeBytes)));

        const QModelIndex prefsRow = screen->listModel()->index(screen->listModel()->row(prefs));
        QCOMPARE(prefsRow.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
        // The same aiming as Screen::clickCheckBox, written out because this screen belongs to the
        // main window.
        QStyleOptionViewItem option;
        option.initFrom(screen->listView());
        option.widget = screen->listView();
        option.rect = screen->listView()->visualRect(prefsRow);
        QTest::mouseClick(screen->listView()->viewport(), Qt::LeftButton, {},
                          RelatedFileRow::checkBoxRect(option).center());
        QCOMPARE(prefsRow.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);

        QTest::mouseClick(screen->removeButton(), Qt::LeftButton);
        SheetDialog *sheet = screen->confirmationSheet();
        QTRY_VERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->parentWidget(), &window);
        auto *confirm = qobject_cast<ConfirmZapView *>(sheet->content());
        // The bundle has to be first, so it is taken off before the rest is sorted. Sorting makes
        // the check independent of the order of the related items, and the expected list is itself
        // in sorted order: Caches, LaunchAgents, Logs. The unticked preferences file must be
        // missing.
        QStringList listed = confirm->listedPaths();
        QCOMPARE(listed.takeFirst(), app.path);
        listed.sort();
        QCOMPARE(listed, (QStringList {caches, agent, logs}));

        QVERIFY(QTest::qWaitForWindowActive(sheet));
        QTest::keyClick(keyTarget(sheet), Qt::Key_Return);
        // The sound marks the end of the move, and the steps after it happen in the window: the
        // selection is cleared and then the screen is deleted.
        QTRY_VERIFY_WITH_TIMEOUT(tree.sound().played.size() == 1, 20000);
        QTRY_VERIFY(!content->selectedAppID());
        QVERIFY(!content->listViewModel()->app(app.path));
        QTRY_VERIFY(!screen);
        QCOMPARE(tree.sound().played, QStringList {u"complete"_s});
        // Alerts are windows of their own, so they are looked for among the top-level widgets.
        // Hidden ones are allowed.
        for (QWidget *top : QApplication::topLevelWidgets())
            QVERIFY2(!qobject_cast<QMessageBox *>(top) || !top->isVisible(), qPrintable(top->objectName()));
        for (const QString &moved : {app.path, caches, agent, logs}) {
            QVERIFY2(test::RemovalTree::isInTrash(moved), qPrintable(moved));
            QVERIFY(!QFileInfo::exists(moved));
        }
        // The unticked file is the one item that stays.
        QVERIFY(QFileInfo::exists(prefs));
        // One unload is expected, and it names the agent's label, not the path of its file.
        QCOMPARE(tree.launchctlCalls(), QStringList {u"bootout gui/UID/com.example.app.helper"_s});
    }

    // One alert with a line per kind of failure; a bundle that stays means no sound and no callback.
    void failureAlert_data()
    {
        QTest::addColumn<bool>("failingAgent");
        QTest::addColumn<bool>("vanishedItem");
        QTest::addColumn<bool>("vanishedBundle");
        QTest::addColumn<Summary>("expected");
        QTest::addColumn<QStringList>("lines");

        const QString failedLine = u"Items that couldn’t be moved to the Trash: 1."_s;
        const QString bootoutLine
            = u"Launch agents that couldn’t be unloaded: 1. They were moved to the Trash anyway."_s;
        // The three that succeeded are the bundle, the agent's file and the caches folder. An
        // agent that cannot be unloaded has its own counter and is not a failed item, because its
        // file is moved all the same.
        QTest::newRow("only an agent that could not be unloaded")
            << true << false << false << Summary {3, 0, true, 1} << QStringList {bootoutLine};
        // Each item that stayed is named with the reason the Trash gave.
        const QString itemLine = u"com.example.app: "_s + missingText(u"com.example.app"_s);
        // The logs folder is a fourth item that fails, so 3 succeed and 1 fails. It carries the
        // same last name as the caches folder, com.example.app, and that name is what the line
        // shows.
        QTest::newRow("only an item that could not be moved")
            << false << true << false << Summary {3, 1, true, 0} << QStringList {failedLine, itemLine};
        // The order of lines is fixed: the count of failed items, then their names, then the
        // agents.
        QTest::newRow("both") << true << true << false << Summary {3, 1, true, 1}
                              << QStringList {failedLine, itemLine, bootoutLine};
        // With the bundle gone nothing else is counted: 0 succeeded and 1 failed, which is the
        // bundle itself. The agent would fail to unload here too, yet that counter stays 0 and the
        // alert has no line for it.
        QTest::newRow("the bundle could not be moved")
            << true << false << true << Summary {0, 1, false, 0}
            << QStringList {failedLine, u"Example.app: "_s + missingText(u"Example.app"_s)};
    }

    // The alert names the first few failed items with their reasons and counts the rest.
    void failedItemsAreListedByName_data()
    {
        QTest::addColumn<QList<RemovalResult>>("results");
        QTest::addColumn<QStringList>("lines");

        using Outcome = RemovalResult::Outcome;
        // The paths end in a slash on purpose: /h/Library/Caches/item1/ with "reason 1" has to
        // come out as "item1: reason 1", not with an empty name.
        auto failures = [](int count) {
            QList<RemovalResult> results;
            for (int index = 1; index <= count; ++index)
                results.append({u"/h/Library/Caches/item%1/"_s.arg(index), Outcome::failed, u"reason %1"_s.arg(index)});
            return results;
        };
        // The lines expected for the first count failures, matching the names and reasons made
        // above.
        auto named = [](int count) {
            QStringList lines;
            for (int index = 1; index <= count; ++index)
                lines.append(u"item%1: reason %1"_s.arg(index));
            return lines;
        };
        const RemovalResult moved {u"/h/Library/Caches/moved"_s, Outcome::moved, std::nullopt};
        // This one carries a reason as well, so the rows show that it is the outcome that puts an
        // item on the list and not the presence of a text.
        const RemovalResult skipped {u"/h/Library/Caches/skipped"_s, Outcome::skipped, u"left"_s};

        QTest::newRow("nothing failed") << QList<RemovalResult> {moved, skipped} << QStringList {};
        QTest::newRow("one failure among moves")
            << QList<RemovalResult> {moved} + failures(1) + QList {moved} << named(1);
        // Without a reason the line is the bare name, with no colon after it.
        QTest::newRow("a failure without a reason is named alone")
            << QList<RemovalResult> {{u"/Applications/Example.app"_s, Outcome::failed, std::nullopt}}
            << QStringList {u"Example.app"_s};
        QTest::newRow("five are all named") << failures(5) << named(5);
        // Five are named at most. With six, one is left over, and that takes the singular text.
        QTest::newRow("the sixth is counted")
            << failures(6) << named(5) + QStringList {localized(u"removal.failedItems.more.singular"_s)};
        // Eight failures give five names and a count of 8 - 5 = 3. The two skipped items must not
        // raise it to 5.
        QTest::newRow("skipped items are not counted as failed")
            << QList<RemovalResult> {skipped} + failures(8) + QList {skipped}
            << named(5) + QStringList {localizedFormat(u"removal.failedItems.more.plural"_s, {3})};
    }

    void failedItemsAreListedByName()
    {
        QFETCH(QList<RemovalResult>, results);
        QFETCH(QStringList, lines);
        QCOMPARE(FailedRemovals::lines(results), lines);
    }

    void failureAlert()
    {
        QFETCH(bool, failingAgent);
        QFETCH(bool, vanishedItem);
        QFETCH(bool, vanishedBundle);
        QFETCH(Summary, expected);
        QFETCH(QStringList, lines);
        test::RemovalTree tree;
        const InstalledApp app = tree.makeBundle(u"/Applications/Example.app"_s, u"Example"_s, u"com.example.app"_s);
        // The failing label is one the fixture refuses to unload; the other label unloads
        // normally. Everything else about the agent is the same.
        const QString label = failingAgent ? test::RemovalTree::failingLabel : u"com.example.app.agent"_s;
        QVERIFY(tree.createAgent(u"~/Library/LaunchAgents/com.example.app.agent.plist"_s, label,
                                 app.path + u"/Contents/MacOS/Example"_s));
        QVERIFY(tree.create(u"~/Library/Caches/com.example.app/cache.db"_s));
        // The item has to exist before the screen is built, so that the search finds it and it is
        // part of what gets confirmed.
        if (vanishedItem)
            QVERIFY(tree.create(u"~/Library/Logs/com.example.app/run.log"_s));

        Screen screen(app);
        QVERIFY(screen.scanned());
        QTest::mouseClick(screen.view.removeButton(), Qt::LeftButton);
        // The sheet is up and the choice is made. Deleting something earlier could leave it out of
        // the list instead of making its move fail.
        QTRY_VERIFY(screen.sheetContent());
        // Gone between the confirmation and the move.
        if (vanishedItem)
            QVERIFY(QDir(tree.path(u"~/Library/Logs/com.example.app"_s)).removeRecursively());
        if (vanishedBundle)
            QVERIFY(QDir(app.path).removeRecursively());
        QSignalSpy finished(&screen.view, &RelatedFilesView::uninstallFinished);
        screen.sheetContent()->moveButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(countsOf(screen.view.zapSummary()), std::optional<Summary>(expected));
        QMessageBox *alert = screen.view.failureAlert();
        QVERIFY(alert);
        QTRY_VERIFY(alert->isVisible());
        QCOMPARE(alert->text(), localized(u"relatedfiles.zapFailed.title"_s));
        QCOMPARE(informativeLines(alert), lines);
        // Sound and callback depend on the bundle having gone, not on a run without failures: the
        // rows with a failed item or agent still expect one of each.
        QCOMPARE(tree.sound().played.size(), expected.appRemoved ? 1 : 0);
        QCOMPARE(screen.uninstalled, expected.appRemoved ? 1 : 0);

        // Closing the alert clears the summary at once, while the alert itself disappears a little
        // later.
        alert->findChild<QPushButton *>(u"okButton"_s)->click();
        QVERIFY(!screen.view.zapSummary());
        QTRY_VERIFY(!screen.view.failureAlert());
    }

    // Ticks land in the model at once: the totals and the confirmation list follow.
    void tickingRowsUpdatesTheTotals()
    {
        test::RemovalTree tree;
        InstalledApp app = tree.makeBundle(u"/Applications/Example.app"_s, u"Example"_s, u"com.example.app"_s);
        app.bundleSizeBytes = 1'000'000;
        const QString caches = tree.path(u"~/Library/Caches/com.example.app"_s);
        const QString support = tree.path(u"~/Library/Application Support/com.example.app"_s);
        QVERIFY(tree.create(u"~/Library/Caches/com.example.app/cache.db"_s, 200'000));
        QVERIFY(tree.create(u"~/Library/Application Support/com.example.app/store.db"_s, 30'000));
        Screen screen(app);
        QVERIFY(screen.scanned());
        UninstallViewModel *model = screen.view.viewModel();
        // Sizes are read from the model because they may exceed the bytes written. This value is
        // compared again once the item is ticked once more.
        const qint64 both = model->selectedBytes();
        QCOMPARE(model->selectedFiles().size(), 2);

        // Both items start ticked, so this click takes the caches folder out of the selection.
        screen.clickCheckBox(caches);
        QCOMPARE(model->selectedFiles().size(), 1);
        const qint64 remaining = model->selectedBytes();
        QVERIFY(remaining < both);
        // The bundle's 1,000,000 bytes stay in the total; just the part for the related items
        // shrinks.
        QCOMPARE(screen.view.totalLabel()->text(),
                 localizedFormat(u"relatedfiles.total"_s, {size(1'000'000 + remaining)}));
        QCOMPARE(screen.view.breakdownLabel()->text(),
                 localizedFormat(u"relatedfiles.breakdown"_s, {size(1'000'000), size(remaining)}));
        QTest::mouseClick(screen.view.removeButton(), Qt::LeftButton);
        QTRY_VERIFY(screen.sheetContent());
        QCOMPARE(screen.sheetContent()->listedPaths(), (QStringList {app.path, support}));
        // Cancelling must leave the ticks as they were. The next click would otherwise not bring
        // the old total back.
        screen.sheetContent()->cancelButton()->click();
        QTRY_VERIFY(!screen.view.confirmationSheet());

        screen.clickCheckBox(caches);
        QCOMPARE(model->selectedBytes(), both);
        QCOMPARE(screen.view.totalLabel()->text(), localizedFormat(u"relatedfiles.total"_s, {size(1'000'000 + both)}));
    }

    // A size the host learns later reaches the model of the same screen; until then it counts 0.
    void sizeArrivesLater()
    {
        test::RemovalTree tree;
        // The bundle has no size yet and no related files were created, so both parts of the
        // breakdown start at 0.
        const InstalledApp app = tree.makeBundle(u"/Applications/Example.app"_s, u"Example"_s, u"com.example.app"_s);
        Screen screen(app);
        QVERIFY(screen.scanned());
        const QModelIndex bundleRow = screen.view.listModel()->index(1);
        QVERIFY(!screen.view.bundleSizeBytes());
        QVERIFY(!bundleRow.data(RelatedFileListModel::SizeRole).isValid());
        // An unknown size is left empty for the row but counts as 0 in the sums.
        QCOMPARE(screen.view.bundleShareBytes(), 0);
        QVERIFY(screen.view.breakdownLabel()->text().startsWith(u"App: 0 bytes"_s));

        // Watching starts after the search has ended, so a change seen here could come just from
        // updateApp. The count of 0 at the end shows that a new size does not start another
        // search.
        QSignalSpy scanning(screen.view.viewModel(), &UninstallViewModel::isScanningChanged);
        InstalledApp measured = app;
        measured.bundleSizeBytes = 2'000'000;
        screen.view.updateApp(measured);
        QCOMPARE(screen.view.bundleSizeBytes(), std::optional<qint64>(2'000'000));
        QCOMPARE(screen.view.viewModel()->app().bundleSizeBytes, std::optional<qint64>(2'000'000));
        QCOMPARE(bundleRow.data(RelatedFileListModel::SizeRole).toLongLong(), 2'000'000);
        // The screen is updated in place: the row index taken before the update is still valid,
        // and the breakdown already shows 2,000,000 bytes for the bundle and 0 for the rest.
        QCOMPARE(screen.view.breakdownLabel()->text(),
                 localizedFormat(u"relatedfiles.breakdown"_s, {size(2'000'000), size(0)}));
        QCOMPARE(scanning.size(), 0);
    }
};

// The test class is declared in this source file and not in a header, so its moc output has to be
// included after it.
KESTRUNE_WIDGET_TEST_MAIN(RelatedFilesViewTest)
#include "tst_relatedfilesview.moc"
