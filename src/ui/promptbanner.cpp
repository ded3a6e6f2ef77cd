/*
 * Lays out a symbol, a wrapping text and a button on a rounded, tinted ground. The constructor
 * builds the widgets but leaves the texts empty, because they come from virtual methods of the
 * subclass. retranslate() fills them in, first when the subclass calls it and then on language
 * changes.
 */
#include "ui/promptbanner.h"

#include "ui/removalstyle.h"
#include "ui/symbols.h"
#include "ui/textstyles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

// The rounded orange ground the banner's content sits on.
class BannerGround final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Only the ground is translucent; the child widgets paint themselves over it at full strength.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ground = orangeColor();
        ground.setAlphaF(float(PromptBanner::groundOpacity));
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), PromptBanner::cornerRadius, PromptBanner::cornerRadius);
        painter.fillPath(shape, ground);
    }
};

} // namespace

PromptBanner::PromptBanner(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(RemovalStyle::defaultPadding, topInset, RemovalStyle::defaultPadding, 0);
    auto *ground = new BannerGround(this);
    ground->setObjectName(u"bannerGround"_s);
    outer->addWidget(ground);

    auto *row = new QHBoxLayout(ground);
    row->setContentsMargins(innerPadding, innerPadding, innerPadding, innerPadding);
    row->setSpacing(spacing);
    m_symbol = new QLabel(ground);
    m_symbol->setObjectName(u"symbol"_s);
    // Ties the symbol to the height of a text line, so it grows with the callout font.
    const int symbolSize = QFontMetrics(kestrune::font(TextStyle::callout)).height() + 2;
    m_symbol->setPixmap(symbolPixmap(u"lock.shield"_s, symbolSize, devicePixelRatioF(), orangeColor()));
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_text = textLabel(TextStyle::callout, ground);
    m_text->setObjectName(u"text"_s);
    m_text->setWordWrap(true);
    // The stretch gives spare width to the text, while the symbol and the button keep their own.
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    m_button = new QPushButton(ground);
    m_button->setObjectName(u"button"_s);
    // Return presses it while it has the focus, as Space does.
    m_button->setAutoDefault(true);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
}

QString PromptBanner::text() const
{
    return m_text->text();
}

// Must not be called from this class's constructor: the subclass part does not exist yet, and the
// calls would reach pure virtual methods.
void PromptBanner::retranslate()
{
    m_text->setText(currentText());
    m_button->setText(currentButtonText());
}

void PromptBanner::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace kestrune
