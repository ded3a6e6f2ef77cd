/*
 * Leads the user through three steps, built as blocks in one fixed-size widget of which a single
 * one is visible. The constructor makes the blocks with makeStep(), which also records each
 * default button and registers the code that sets the texts, so a language change can apply them
 * again. setStep() is the one place that switches: it shows a block, moves the default button and
 * the focus, repaints the dots and emits stepChanged(). The button clicks drive it forward, and
 * the last one calls the finish callback.
 */
#include "ui/onboardingview.h"

#include "base/localization.h"
#include "platform/desktop.h"
#include "platform/locations.h"
#include "ui/appicon.h"
#include "ui/fulldiskaccess.h"
#include "ui/symbols.h"
#include "ui/textstyles.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

constexpr int dotSize = 6;
constexpr int dotSpacing = 6;

// One dot per step, the current one in the accent colour.
class StepIndicator final : public QWidget
{
public:
    StepIndicator(const OnboardingView *view, QWidget *parent) : QWidget(parent), m_view(view)
    {
        setObjectName(u"stepIndicator"_s);
        setFixedHeight(dotSize);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const int count = std::max(0, m_view->stepCount());
        // Gaps lie only between dots: three steps take 3 * 6 + 2 * 6 = 30 pixels, and no steps
        // take 0.
        return {count * dotSize + std::max(0, count - 1) * dotSpacing, dotSize};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const int count = std::max(0, m_view->stepCount());
        const int width = count * dotSize + std::max(0, count - 1) * dotSpacing;
        // Centres the dots: in a width of 396 with three steps, the first starts at (396 - 30) / 2
        // = 183.
        int x = (this->width() - width) / 2;
        QColor inactive = secondaryColor(palette());
        // Scales the colour's own alpha instead of replacing it, so a secondary colour that is
        // already translucent gets fainter still.
        inactive.setAlphaF(inactive.alphaF() * 0.3f);
        for (int index = 0; index < count; ++index, x += dotSize + dotSpacing) {
            // A step at or beyond the step count matches no dot, and all of them are then drawn
            // inactive.
            painter.setBrush(index == m_view->step() ? accentColor(palette()) : inactive);
            painter.drawEllipse(QRectF(x, 0, dotSize, dotSize));
        }
    }

private:
    const OnboardingView *m_view;
};

// Steps past the last are shown as the done step.
size_t blockIndex(int step)
{
    // Negative steps become the done step as well, so the result always belongs to a block that
    // the constructor made.
    return size_t(step == OnboardingView::welcome || step == OnboardingView::fullDiskAccess ? step
                                                                                            : OnboardingView::done);
}

QLabel *pictureLabel(const QPixmap &pixmap, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(u"picture"_s);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(pixmap);
    return label;
}

} // namespace

OnboardingView::OnboardingView(std::function<void()> onFinish, int stepCount, QWidget *parent)
    : QWidget(parent), m_onFinish(std::move(onFinish)), m_stepCount(stepCount)
{
    setObjectName(u"onboarding"_s);
    setFixedSize(460, 360);
    setFocusPolicy(Qt::StrongFocus);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(24);
    // Together with the stretch below the blocks this centres the visible one; hidden blocks take
    // no room in the layout.
    layout->addStretch(1);
    for (Step step : {welcome, fullDiskAccess, done}) {
        m_blocks[step] = makeStep(step);
        layout->addWidget(m_blocks[step]);
    }
    layout->addStretch(1);
    m_indicator = new StepIndicator(this, this);
    layout->addWidget(m_indicator);
    // Must come last, because setStep() uses all blocks, their buttons and the indicator. The
    // signal it emits here comes before a caller can have connected to it.
    setStep(0);
}

QPushButton *OnboardingView::defaultButton() const
{
    return m_defaultButtons[blockIndex(m_step)];
}

QWidget *OnboardingView::makeStep(Step step)
{
    auto *block = new QWidget(this);
    block->setObjectName(u"step%1"_s.arg(int(step)));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(14);

    QString titleKey;
    QString bodyKey;
    QString buttonKey;
    const qreal ratio = devicePixelRatioF();
    switch (step) {
    case welcome:
        layout->addWidget(pictureLabel(applicationIcon().pixmap(QSize(72, 72), ratio), block));
        titleKey = u"onboarding.welcome.title"_s;
        bodyKey = u"onboarding.welcome.subtitle"_s;
        buttonKey = u"onboarding.getStarted"_s;
        break;
    case fullDiskAccess:
        layout->addWidget(pictureLabel(symbolPixmap(u"lock.shield"_s, 48, ratio, orangeColor()), block));
        // No settings list grants more on Linux: the step says what Kestrune reads and shows the
        // folder it reads.
        titleKey = readsWithFullDiskAccess() ? u"onboarding.fda.title"_s : u"onboarding.access.title"_s;
        bodyKey = readsWithFullDiskAccess() ? u"onboarding.fda.description"_s : u"onboarding.access.description"_s;
        buttonKey = readsWithFullDiskAccess() ? u"onboarding.openSettings"_s : u"onboarding.access.showLibrary"_s;
        break;
    case done:
        layout->addWidget(pictureLabel(symbolPixmap(u"checkmark.circle.fill"_s, 48, ratio, greenColor()), block));
        titleKey = u"onboarding.done.title"_s;
        bodyKey = u"onboarding.done.description"_s;
        buttonKey = u"onboarding.done.finish"_s;
        break;
    }

    QLabel *title = textLabel(TextStyle::title2, QFont::Bold, block);
    title->setObjectName(u"title"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    layout->addWidget(title);

    // Wrapped at the block's width and laid out at its full height: never cut off.
    QLabel *body = textLabel(TextStyle::callout, block);
    body->setObjectName(u"body"_s);
    body->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    body->setWordWrap(true);
    body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setSecondaryStyle(body);
    layout->addWidget(body);

    auto *button = new QPushButton(block);
    button->setObjectName(u"defaultButton"_s);
    button->setAutoDefault(false);
    layout->addSpacing(8);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    m_defaultButtons[step] = button;

    // Captures the label and button pointers and the keys by copy, as these locals end with
    // makeStep(). The keys are kept rather than the texts, so that each run looks them up in the
    // current language.
    m_texts.add([=] {
        title->setText(localized(titleKey));
        body->setText(localized(bodyKey));
        button->setText(localized(buttonKey));
    });

    switch (step) {
    case welcome:
        connect(button, &QPushButton::clicked, this, [this] { setStep(fullDiskAccess); });
        break;
    case fullDiskAccess: {
        connect(button, &QPushButton::clicked, this, [this] {
            if (readsWithFullDiskAccess()) {
                openFullDiskAccessSettings();
            } else {
                // Whether a file manager came up is not reported: the user sees it or not.
                const QString library = platform::Locations::instance().userLibraryPath();
                platform::Desktop::instance().openUrl(QUrl::fromLocalFile(library));
            }
            // Moves on at once, without waiting to see whether access was granted.
            setStep(done);
        });
        m_skip = new QPushButton(block);
        m_skip->setObjectName(u"skipButton"_s);
        m_skip->setFlat(true);
        m_skip->setAutoDefault(false);
        m_skip->setCursor(Qt::PointingHandCursor);
        m_skip->setFont(kestrune::font(TextStyle::callout));
        // Borderless: no frame, no bevel, only the dimmed text.
        m_skip->setStyleSheet(u"QPushButton { border: none; background: transparent; padding: 0px; }"_s);
        setSecondaryStyle(m_skip);
        layout->addWidget(m_skip, 0, Qt::AlignHCenter);
        // Reads the member through `this`, unlike the texts above; there is one skip button, made
        // in this step only.
        m_texts.add([this] { m_skip->setText(localized(u"onboarding.skip"_s)); });
        connect(m_skip, &QPushButton::clicked, this, [this] { setStep(done); });
        break;
    }
    case done:
        connect(button, &QPushButton::clicked, this, [this] {
            // Calling an empty std::function would throw. The view does not hide or close itself
            // here; what follows is up to the callback.
            if (m_onFinish)
                m_onFinish();
        });
        break;
    }
    return block;
}

void OnboardingView::setStep(int step)
{
    // Keeps the number as given, while blockIndex() maps it for the blocks: the indicator compares
    // the raw step.
    m_step = step;
    const size_t shown = blockIndex(step);
    for (size_t index = 0; index < m_blocks.size(); ++index) {
        m_blocks[index]->setVisible(index == shown);
        // Clears the default mark on the hidden buttons too, so that just the shown step's button
        // carries it.
        m_defaultButtons[index]->setDefault(index == shown);
    }
    // Before the view is shown the focus is left alone; showEvent() sets it then.
    if (isVisible())
        m_defaultButtons[shown]->setFocus(Qt::OtherFocusReason);
    // The indicator reads the step from the view when it paints, so it needs a repaint to follow.
    m_indicator->update();
    Q_EMIT stepChanged(step);
}

void OnboardingView::keyPressEvent(QKeyEvent *event)
{
    // Return presses the button that has the focus (the skip button too, once the user has moved
    // there), else the step's default button. The buttons leave Return to the view (they are not
    // auto-default), so that a sheet's own default button never changes with the focus.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter on the numeric pad arrives with KeypadModifier. With other modifiers, such as
        // Ctrl, the key goes on to QWidget.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            auto *focused = qobject_cast<QPushButton *>(focusWidget());
            // The remembered focus widget may be a button of a block that has since been hidden;
            // clicking that would run the wrong step's action.
            if (focused && focused->isVisible() && focused->isEnabled() && isAncestorOf(focused))
                focused->click();
            else
                defaultButton()->click();
            // Stops the key from travelling on to the parent, where it could press a second
            // button.
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void OnboardingView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        m_texts.apply();
    QWidget::changeEvent(event);
}

void OnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // setStep() sets no focus while the view is hidden, so each showing puts it on the current
    // step's button.
    defaultButton()->setFocus(Qt::OtherFocusReason);
}

} // namespace kestrune
