/*
 * Drives the three-step onboarding view with keys and clicks and checks what it shows: frame size,
 * titles, button texts, step dots and text wrapping. The blocks are found through the object names
 * step0 to step2, and one of them may be visible at a time. Tests that go beyond the access step
 * replace the desktop service with a recorder, so a link ends in a list and not in the system. The
 * language is a shared setting, put back to English before each test because one test switches
 * through the languages.
 */
#include "base/applanguage.h"
#include "base/appsettings.h"
#include "base/localization.h"
#include "platform/desktop.h"
#include "platform/locations.h"
#include "support/widgettestmain.h"
#include "ui/onboardingview.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// Records the links the program asks the system to open.
class RecordingDesktop final : public platform::Desktop
{
public:
    // Returns false, as if nothing had opened; the tests still expect the view to move on, so a
    // step change must not hang on this result.
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return false;
    }
    bool revealItem(const QString &) override { return false; }

    QList<QUrl> opened;
};

// Finds the one visible step block, or null when none or two are visible, so a caller's check
// fails in both cases. isVisible() is false until the window itself is shown, so call view.show()
// first.
QWidget *shownBlock(const OnboardingView &view)
{
    QWidget *shown = nullptr;
    for (int step = 0; step < 3; ++step) {
        auto *block = view.findChild<QWidget *>(u"step%1"_s.arg(step));
        if (block && block->isVisible()) {
            if (shown)
                return nullptr; // two blocks at once
            shown = block;
        }
    }
    return shown;
}

// Gives an empty string when there is no single visible block, so a comparison with a title fails
// instead of following a null pointer.
QString shownTitle(const OnboardingView &view)
{
    QWidget *block = shownBlock(view);
    return block ? block->findChild<QLabel *>(u"title"_s)->text() : QString();
}

void pressReturn(OnboardingView &view)
{
    // The key goes where a real one would go, to the focused widget. isAncestorOf() is false for
    // the view itself, so a focused view, no focus at all and focus in another window each end
    // with the view as target.
    QWidget *target = QApplication::focusWidget();
    if (!target || !view.isAncestorOf(target))
        target = &view;
    QTest::keyClick(target, Qt::Key_Return);
}

} // namespace

class OnboardingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { AppSettings::shared().setLanguage(AppLanguage::english); }

    void fixedFrameAndFirstStep()
    {
        OnboardingView view([] {}, 3);
        view.show();
        QCOMPARE(view.size(), QSize(460, 360));
        QCOMPARE(view.step(), 0);
        QCOMPARE(shownTitle(view), localized(u"onboarding.welcome.title"_s));
        QCOMPARE(view.defaultButton()->text(), localized(u"onboarding.getStarted"_s));
    }

    // Return on each step presses that step's own button while it has the focus, as it has when
    // the step comes up; a button the user moved the focus to (the skip button) takes Return itself.
    void returnKeyWalksThroughSteps()
    {
        // Declared before the override and the view, so it is destroyed last and outlives whatever
        // may still call it.
        RecordingDesktop desktop;
        platform::ServiceOverride<platform::Desktop> desktopOverride(desktop);
        int finished = 0;
        OnboardingView view([&finished] { ++finished; }, 3);
        QSignalSpy steps(&view, &OnboardingView::stepChanged);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        pressReturn(view);
        QCOMPARE(view.step(), 1);
        // On Linux no settings list grants more: the step says so and shows the Library folder.
        QCOMPARE(shownTitle(view), localized(u"onboarding.access.title"_s));
        QCOMPARE(view.defaultButton()->text(), localized(u"onboarding.access.showLibrary"_s));
        QVERIFY(desktop.opened.isEmpty());

        pressReturn(view);
        QCOMPARE(view.step(), 2);
        QCOMPARE(desktop.opened.size(), 1);
        QCOMPARE(desktop.opened.first(), QUrl::fromLocalFile(platform::Locations::instance().userLibraryPath()));
        QCOMPARE(shownTitle(view), localized(u"onboarding.done.title"_s));

        // Reaching the last step isn't finishing: the callback waits for one more Return.
        QCOMPARE(finished, 0);
        pressReturn(view);
        QCOMPARE(finished, 1);
        QCOMPARE(view.step(), 2); // finishing leaves the step alone
        // 0 to 1 and 1 to 2; the Return that finished added no signal.
        QCOMPARE(steps.size(), 2);
    }

    void returnOnTheFocusedSkipButtonSkips()
    {
        RecordingDesktop desktop;
        platform::ServiceOverride<platform::Desktop> desktopOverride(desktop);
        OnboardingView view([] {}, 3);
        view.show();
        // Tab and focusWidget() need an active window, so being exposed isn't enough here.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        pressReturn(view);
        QCOMPARE(view.step(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), view.skipButton());
        QTest::keyClick(view.skipButton(), Qt::Key_Return);
        QCOMPARE(view.step(), 2);
        QVERIFY(desktop.opened.isEmpty());
    }

    void enterKeyOnTheKeypadCounts()
    {
        OnboardingView view([] {}, 3);
        view.show();
        // Keypad Enter has a key code of its own, Key_Enter and not Key_Return, so the view must
        // handle both.
        QTest::keyClick(&view, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(view.step(), 1);
    }

    void skipNeverOpensTheSettings()
    {
        RecordingDesktop desktop;
        platform::ServiceOverride<platform::Desktop> desktopOverride(desktop);
        OnboardingView view([] {}, 3);
        view.show();
        view.defaultButton()->click();
        QCOMPARE(view.step(), 1);
        QVERIFY(view.skipButton()->isVisible());
        QVERIFY(view.skipButton()->isFlat());
        QVERIFY(!view.skipButton()->autoDefault());
        QCOMPARE(view.skipButton()->text(), localized(u"onboarding.skip"_s));
        QTest::mouseClick(view.skipButton(), Qt::LeftButton);
        QCOMPARE(view.step(), 2);
        QVERIFY(desktop.opened.isEmpty());
    }

    void openSettingsButtonOpensThenAdvances()
    {
        RecordingDesktop desktop;
        platform::ServiceOverride<platform::Desktop> desktopOverride(desktop);
        OnboardingView view([] {}, 3);
        view.show();
        view.defaultButton()->click();
        QTest::mouseClick(view.defaultButton(), Qt::LeftButton);
        QCOMPARE(desktop.opened.size(), 1);
        QCOMPARE(view.step(), 2);
    }

    void dotsFollowTheStep()
    {
        RecordingDesktop desktop;
        platform::ServiceOverride<platform::Desktop> desktopOverride(desktop);
        OnboardingView view([] {}, 3);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *indicator = view.findChild<QWidget *>(u"stepIndicator"_s);
        QVERIFY(indicator);
        const QColor accent = view.palette().color(QPalette::Active, QPalette::Highlight);
        for (int step = 0; step < 3; ++step) {
            // grab() yields device pixels, so on a screen with ratio 2 the point (50, 3) is read
            // at (100, 6).
            const QImage image = indicator->grab().toImage();
            const qreal ratio = image.devicePixelRatio();
            // Three dots, 6 points wide, 6 apart, centred; the highlighted one is the step's, the
            // others a faint grey, neither accent nor background.
            const int left = (indicator->width() - 30) / 2;
            // Four points left of the first dot lies bare background, on the same row as the dots'
            // centres.
            const QColor background = image.pixelColor(QPoint(int((left - 4) * ratio), int(3 * ratio)));
            for (int dot = 0; dot < 3; ++dot) {
                // Each dot starts 12 points after the one before, and 3 more reach its centre: in
                // a 100-point indicator left is 35 and the centres are 38, 50 and 62.
                const QPoint centre(int((left + dot * 12 + 3) * ratio), int(3 * ratio));
                const QColor colour = image.pixelColor(centre);
                if (dot == step) {
                    QCOMPARE(colour.rgb(), accent.rgb());
                } else {
                    QVERIFY2(colour.rgb() != accent.rgb() && colour.rgb() != background.rgb(),
                             qPrintable(colour.name()));
                    QVERIFY(qAbs(colour.lightness() - background.lightness()) < 80);
                }
            }
            if (step < 2)
                view.defaultButton()->click();
        }
    }

    // The longest translations wrap inside the sheet's width and keep their full height.
    void bodiesWrapWithoutTruncation_data()
    {
        QTest::addColumn<int>("language");
        for (AppLanguage language : AppLanguage::allCases())
            QTest::newRow(qPrintable(language.rawValue())) << int(language.value());
    }
    void bodiesWrapWithoutTruncation()
    {
        QFETCH(int, language);
        RecordingDesktop desktop;
        platform::ServiceOverride<platform::Desktop> desktopOverride(desktop);
        // Set before the view is built, so that it is built in this language; init() has just put
        // English.
        AppSettings::shared().setLanguage(AppLanguage(AppLanguage::Case(language)));
        OnboardingView view([] {}, 3);
        view.show();
        for (int step = 0; step < 3; ++step) {
            QWidget *block = shownBlock(view);
            QVERIFY(block);
            for (QLabel *label : block->findChildren<QLabel *>()) {
                if (label->text().isEmpty())
                    continue;
                QVERIFY(label->wordWrap());
                // heightForWidth() is what the wrapped text needs at the label's real width; a
                // smaller height would cut off lines.
                QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
                // bottom() is top + height - 1, so a label at 180 with height 20 ends at 199 and
                // still fits a block of 200.
                QVERIFY(label->geometry().bottom() < block->height());
            }
            QVERIFY(block->geometry().bottom() < view.height());
            for (QPushButton *button : block->findChildren<QPushButton *>())
                QVERIFY(button->width() >= button->sizeHint().width());
            if (step < 2)
                view.defaultButton()->click();
        }
    }
};

KESTRUNE_WIDGET_TEST_MAIN(OnboardingTest)
#include "tst_onboarding.moc"
