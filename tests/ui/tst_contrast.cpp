/*
 * Draws real windows, sheets and alerts and checks that the text painted in them stands out enough
 * from its ground. Each screen test builds its data, waits until the background work has
 * delivered, records the drawn texts with their ink, ground and contrast ratio, and expects the
 * list of those under the limit to be empty. An empty recording would pass that check too, so the
 * tests first ask for known strings or a minimum number of texts. Two further tests check the
 * recorder and the colour functions that the others rely on.
 */
#include "base/appsettings.h"
#include "base/localization.h"
#include "catalogue/applistviewmodel.h"
#include "paintrecorder.h"
#include "removalfixture.h"
#include "support/widgettestmain.h"
#include "ui/alertbox.h"
#include "ui/confirmzapview.h"
#include "ui/contentview.h"
#include "ui/mainwindow.h"
#include "ui/onboardingview.h"
#include "ui/orphanfilesview.h"
#include "ui/relatedfilesview.h"
#include "ui/sheetdialog.h"
#include "ui/textstyles.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>

using namespace Qt::StringLiterals;
using namespace kestrune;
using Owner = test::RemovalTree::Owner;

namespace {

// Builds a fully readable, ticked and exactly matched record; callers change only the fields that
// make their row different. The path is not looked up on disk, so it need not exist.
RelatedFile item(const QString &path, RelatedFile::Kind kind)
{
    RelatedFile file {};
    file.path = path;
    file.kind = kind;
    file.sizeBytes = 48'000;
    file.isSelected = true;
    file.matchConfidence = RelatedFile::MatchConfidence::exact;
    file.isAccessRestricted = false;
    file.requiresAdmin = false;
    return file;
}

// Every kind of row: a plain item, one that needs rights and matched loosely, an unreadable one.
QList<RelatedFile> everyKindOfRow(const test::RemovalTree &tree)
{
    // The three rows cover different drawing cases: loose carries the fuzzy match and the admin
    // mark, unreadable carries neither a size nor a tick.
    RelatedFile loose
        = item(tree.path(u"/Library/Application Support/Velmora"_s), RelatedFile::Kind::applicationSupport);
    loose.requiresAdmin = true;
    loose.matchConfidence = RelatedFile::MatchConfidence::fuzzy;
    RelatedFile unreadable = item(tree.path(u"~/Library/Containers/com.velmora.notes"_s), RelatedFile::Kind::container);
    unreadable.isAccessRestricted = true;
    unreadable.isSelected = false;
    // An unreadable item has no known size, so the 48,000 bytes given by item() are taken out
    // again rather than set to zero.
    unreadable.sizeBytes.reset();
    return {item(tree.path(u"~/Library/Caches/com.velmora.notes"_s), RelatedFile::Kind::caches), loose, unreadable};
}

// The texts a widget draws whose contrast falls short, one line each.
QStringList faintTexts(const QList<test::DrawnText> &texts)
{
    QStringList faint;
    for (const test::DrawnText &text : texts) {
        const double needed = text.large ? minimumLargeTextContrast : minimumTextContrast;
        // The small allowance lets a ratio that equals the limit pass when floating-point rounding
        // puts it a hair below.
        if (text.ratio + 1e-9 < needed) {
            // The first call fills the three strings; the next two fill %4 with the ratio at two
            // decimals and %5 with the limit, since arg() takes the lowest marker left. A line
            // begins like "faint": #aaaaaa on #ffffff, 2.32:1.
            faint.append(u"\"%1\": %2 on %3, %4:1 (needs %5:1)"_s.arg(text.text, text.ink.name(), text.ground.name())
                             .arg(text.ratio, 0, 'f', 2)
                             .arg(needed));
        }
    }
    return faint;
}

// Keeps the order and any duplicates, so an index here is the same index in texts.
QStringList drawnStrings(const QList<test::DrawnText> &texts)
{
    QStringList strings;
    for (const test::DrawnText &text : texts)
        strings.append(text.text);
    return strings;
}

// A substring is enough, so a caller can look for the start of a long sentence or a part of a
// path.
bool anyContains(const QStringList &strings, const QString &part)
{
    return std::any_of(strings.cbegin(), strings.cend(), [&](const QString &s) { return s.contains(part); });
}

// Polls for up to 30 seconds. qWait runs the event loop between two looks, which lets queued
// results and signals reach the view models; a plain sleep would hold them back.
template<typename Condition> bool waitUntil(Condition condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < 30000)
        QTest::qWait(10);
    // Asked once more after the loop, so a condition that came true during the last wait still
    // counts. It therefore runs at least twice even when true at once, and must not have side
    // effects.
    return condition();
}

} // namespace

// QtTest runs each private slot as a test, in the order of declaration. The checks that return
// early on failure leave only the current slot, so each one builds its own windows and data.
class ContrastTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before every test function, so the flag is set before any window is built,
    // whatever ran earlier.
    void init() { AppSettings::shared().setHasCompletedOnboarding(true); }

    // The measurement itself sees a faint text, and a dimmed layer under it.
    void recorderSeesFaintText()
    {
        QWidget window;
        window.resize(200, 60);
        QPalette palette = window.palette();
        // The ground is fixed to white here so that the expected ratio does not depend on the
        // system's light or dark theme.
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto *label = new QLabel(u"faint"_s, &window);
        setTextColor(label, QColor(170, 170, 170));
        label->move(10, 10);
        window.show();
        const QList<test::DrawnText> texts = test::PaintRecorder::textsOf(&window);
        // Exactly one text must be recorded, which also makes the calls to first() below valid.
        QCOMPARE(drawnStrings(texts), QStringList {u"faint"_s});
        QCOMPARE(texts.first().ground, QColor(Qt::white));
        QCOMPARE(faintTexts(texts).size(), 1);
        // Grey 170 on white has a contrast of about 2.32:1 by the WCAG formula, just under this
        // bound.
        QVERIFY(texts.first().ratio < 2.5);

        // The same label with a corrected colour must leave the list empty, which shows that the
        // check can also pass.
        setTextColor(label, legibleColor(QColor(170, 170, 170), Qt::white));
        QVERIFY(faintTexts(test::PaintRecorder::textsOf(&window)).isEmpty());
    }

    void colourArithmetic()
    {
        // The two ends of the scale: with 0.05 added to each luminance, white on black gives 1.05
        // / 0.05 = 21, and a colour on itself gives 1.
        QCOMPARE(contrastRatio(Qt::black, Qt::white), 21.0);
        QCOMPARE(contrastRatio(Qt::white, Qt::white), 1.0);
        // The orange of the marks, faint on white, made legible there and on a dark ground.
        QVERIFY(contrastRatio(orangeColor(), Qt::white) < 3);
        QVERIFY(contrastRatio(legibleColor(orangeColor(), Qt::white), Qt::white) >= minimumTextContrast);
        QVERIFY(contrastRatio(legibleColor(orangeColor(), QColor(30, 30, 30)), QColor(30, 30, 30))
                >= minimumTextContrast);
        // Drawn at 70 % opacity it still keeps the contrast.
        const QColor dimmed = legibleColor(orangeColor(), Qt::white, minimumTextContrast, 0.7);
        // Opacity pulls the ink towards the ground: black at 0.7 on white ends up near grey 77.
        // The ratio is therefore taken from the blended colour, not from the one handed to the
        // painter.
        QVERIFY(contrastRatio(composited(dimmed, Qt::white, 0.7), Qt::white) >= minimumTextContrast);
        // A colour that already reads well is left alone.
        QCOMPARE(legibleColor(Qt::black, Qt::white), QColor(Qt::black));
        QVERIFY(contrastRatio(secondaryColor(QApplication::palette()), QApplication::palette().color(QPalette::Window))
                >= minimumTextContrast);
    }

    // The related-files screen with both banners and every kind of row, in the main window with
    // the list and its selected row.
    void mainWindowAndItsRows()
    {
        test::RemovalTree tree;
        const InstalledApp app = tree.makeBundle(u"/Applications/Velmora Notes.app"_s, u"Velmora Notes"_s,
                                                 u"com.velmora.notes"_s, Owner::superuser);
        // A second bundle gives the list a row that is not selected, so both row states are
        // measured; its name is looked for below.
        tree.makeBundle(u"/Applications/Another.app"_s, u"Another"_s, u"com.example.another"_s);
        MainWindow window;
        window.resize(980, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ContentView *content = window.contentView();
        QVERIFY(waitUntil([&] { return !content->listViewModel()->apps().isEmpty(); }));
        content->setSelectedAppID(app.path);
        auto *screen = qobject_cast<RelatedFilesView *>(content->detailScreen());
        QVERIFY(screen);
        // The scan has to end before the rows are put in by hand, or its own result could still
        // arrive afterwards and replace them.
        QVERIFY(waitUntil([&] { return !screen->viewModel()->isScanning(); }));
        screen->viewModel()->setRelatedFiles(everyKindOfRow(tree));
        // The measured size changes what the row shows, so the recording waits for it. The app is
        // looked up afresh each time because the list's record is what gets updated, not the local
        // copy.
        QVERIFY(waitUntil([&] { return content->listViewModel()->app(app.path)->bundleSizeBytes.has_value(); }));
        // Gives layout and repaint events that are still queued a chance to run before the
        // recording.
        QTest::qWait(50);

        const QList<test::DrawnText> texts = test::PaintRecorder::textsOf(&window);
        // Only the first 20 characters of the admin prompt are looked for, so the sentence may go
        // on or break after them.
        const QStringList strings = drawnStrings(texts);
        // The texts the measures are about are all there.
        for (const QString &expected :
             {localized(u"relatedfiles.matchFuzzy"_s), localized(u"relatedfiles.requiresAdmin"_s),
              localized(u"access.unreadable.singular"_s), localized(u"relatedfiles.remove"_s),
              localized(u"admin.required.prompt"_s).left(20), u"~/Library/Caches"_s, u"Another"_s})
            QVERIFY2(anyContains(strings, expected), qPrintable(expected + u" not in "_s + strings.join(u" | "_s)));
        QVERIFY2(faintTexts(texts).isEmpty(), qPrintable(faintTexts(texts).join(u'\n')));
    }

    void confirmationSheetAndAlert()
    {
        test::RemovalTree tree;
        const InstalledApp app
            = tree.makeBundle(u"/Applications/Velmora Notes.app"_s, u"Velmora Notes"_s, u"com.velmora.notes"_s);
        QWidget window;
        window.resize(700, 500);
        window.show();
        // Declared after window, its parent, and so destroyed before it; in the other order the
        // parent would try to delete an object that lives on the stack.
        SheetDialog sheet(new ConfirmZapView(app, everyKindOfRow(tree)), &window);
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QList<test::DrawnText> texts = test::PaintRecorder::textsOf(&sheet);
        QVERIFY(anyContains(drawnStrings(texts), localized(u"confirm.recoverNote"_s).left(20)));
        QVERIFY(anyContains(drawnStrings(texts), localized(u"confirm.moveToTrash"_s)));
        QVERIFY2(faintTexts(texts).isEmpty(), qPrintable(faintTexts(texts).join(u'\n')));

        QMessageBox *alert = makeOkAlert(&window, localized(u"relatedfiles.zapFailed.title"_s),
                                         localizedFormat(u"relatedfiles.zapFailed.message"_s, {2}));
        alert->open();
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        texts = test::PaintRecorder::textsOf(alert);
        // Guards against an alert that drew little or nothing, which would have no faint texts
        // either.
        QVERIFY(texts.size() >= 3);
        QVERIFY2(faintTexts(texts).isEmpty(), qPrintable(faintTexts(texts).join(u'\n')));
        // Made on the heap, so it is deleted here, while its parent window still exists.
        delete alert;
    }

    void leftoversSheet()
    {
        test::RemovalTree tree;
        // Nothing has been put in the tree yet, so this first view must end its scan with the
        // empty message.
        OrphanFilesView empty([] {});
        empty.show();
        QVERIFY(QTest::qWaitForWindowExposed(&empty));
        QVERIFY(waitUntil([&] { return !empty.viewModel()->isScanning(); }));
        QList<test::DrawnText> texts = test::PaintRecorder::textsOf(&empty);
        QVERIFY(anyContains(drawnStrings(texts), localized(u"orphans.empty.title"_s)));
        QVERIFY2(faintTexts(texts).isEmpty(), qPrintable(faintTexts(texts).join(u'\n')));

        // Leftovers of an application that is gone, one of them ticked.
        QVERIFY(tree.create(u"~/Library/Caches/com.gone.editor/cache.db"_s));
        QVERIFY(tree.create(u"~/Library/Preferences/com.gone.editor.plist"_s));
        // A new view is made after the files exist, so that its scan finds them; the first one has
        // already finished scanning.
        OrphanFilesView view([] {});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(waitUntil([&] { return !view.viewModel()->isScanning(); }));
        // Both files must be listed before first() is used, which is not allowed on an empty list.
        QCOMPARE(view.viewModel()->files().size(), 2);
        view.viewModel()->setSelected(view.viewModel()->files().first().id(), true);
        texts = test::PaintRecorder::textsOf(&view);
        QVERIFY(anyContains(drawnStrings(texts), u"~/Library/"_s));
        QVERIFY(anyContains(drawnStrings(texts), localized(u"relatedfiles.remove"_s)));
        QVERIFY2(faintTexts(texts).isEmpty(), qPrintable(faintTexts(texts).join(u'\n')));
    }

    void onboardingSteps()
    {
        OnboardingView view([] {}, 3);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Step 0 is measured as it opens; steps 1 and 2 are each reached by one click, on the skip
        // button where it is shown and otherwise on the default one. Comparing step() with the
        // counter proves that the click moved on by exactly one.
        for (int step = 0; step < 3; ++step) {
            if (step > 0)
                view.skipButton()->isVisible() ? view.skipButton()->click() : view.defaultButton()->click();
            QCOMPARE(view.step(), step);
            const QList<test::DrawnText> texts = test::PaintRecorder::textsOf(&view);
            QVERIFY(texts.size() >= 3);
            QVERIFY2(faintTexts(texts).isEmpty(), qPrintable(faintTexts(texts).join(u'\n')));
        }
    }
};

KESTRUNE_WIDGET_TEST_MAIN(ContrastTest)
#include "tst_contrast.moc"
