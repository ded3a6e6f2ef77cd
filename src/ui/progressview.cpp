/*
 * Draws a turning spinner with an optional translated label below it. A timer, running between the
 * show and hide events, asks the spinner widget to repaint; the picture itself depends on a shared
 * clock and not on a count of ticks. paintSpinner can thus be called from other painting code and
 * stays in phase, but that code has to arrange its own repaints.
 */
#include "ui/progressview.h"

#include "base/localization.h"
#include "ui/accessiblefactory.h"
#include "ui/textstyles.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

constexpr int spokeCount = 12;

// The clock starts on the first call and is never restarted, so a spinner shown later joins the
// turn already under way.
qint64 spinnerClock()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

class Spinner final : public QWidget
{
public:
    explicit Spinner(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"spinner"_s);
        setFixedSize(ProgressView::regularSize, ProgressView::regularSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        ProgressView::paintSpinner(painter, rect(), palette().color(QPalette::WindowText));
    }
};

} // namespace

ProgressView::ProgressView(QString labelKey, QWidget *parent)
    : QWidget(parent)
    , m_labelKey(std::move(labelKey))
    , m_spinner(new Spinner(this))
    , m_label(textLabel(TextStyle::body, this))
    , m_timer(new QTimer(this))
{
    ensureAccessibleInterfaces();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    // The full width, centred by its own alignment: aligned in the layout, a wrapped label would only
    // get its size-hint width and lose the end of longer translations.
    layout->addWidget(m_label);
    layout->addStretch(1);
    m_label->setObjectName(u"label"_s);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    // Without a key the label is hidden, and the layout gives it no room.
    m_label->setVisible(!m_labelKey.isEmpty());
    if (!m_labelKey.isEmpty())
        m_label->setText(localized(m_labelKey));
    m_timer->setInterval(frameInterval);
    // Repaints the spinner alone; the label does not change between frames.
    connect(m_timer, &QTimer::timeout, m_spinner, qOverload<>(&QWidget::update));
}

QString ProgressView::labelText() const
{
    return m_label->text();
}

void ProgressView::paintSpinner(QPainter &painter, const QRectF &rect, const QColor &color)
{
    const qreal side = std::min(rect.width(), rect.height());
    // One turn takes 12 × 83 = 996 ms. At 500 ms the division gives 6, so spoke 6 is lit.
    const int lit = int((spinnerClock() / frameInterval) % spokeCount);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center());
    // Scales with the size but stays visible when small: 2.88 at side 32, and 1.5 instead of 1.44
    // at side 16.
    const qreal width = std::max(1.5, side * 0.09);
    for (int spoke = 0; spoke < spokeCount; ++spoke) {
        // The lit spoke is the darkest; the ones behind it fade out.
        const int behind = (lit - spoke + spokeCount) % spokeCount;
        QColor ink = color;
        // With spoke 2 lit, spoke 1 is one behind and gets 0.925 of the colour's own alpha; spoke
        // 3 is eleven behind and is held at 0.18.
        ink.setAlphaF(float(color.alphaF() * std::max(0.18, 1.0 - behind * 0.075)));
        painter.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -side * 0.27), QPointF(0, -side * 0.46));
        painter.rotate(360.0 / spokeCount);
    }
    painter.restore();
}

void ProgressView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && !m_labelKey.isEmpty())
        m_label->setText(localized(m_labelKey));
    QWidget::changeEvent(event);
}

void ProgressView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start();
    announceBusyChange(this);
}

// The busy change is announced after the base class has handled the event, as in showEvent.
void ProgressView::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
    announceBusyChange(this);
}

} // namespace kestrune
