/*
 * Paints the drop highlight in layers, from back to front: the blurred backdrop, the veil, the
 * dashed border, then the symbol and hint. setBackdrop() does the costly blurring once and stores
 * the result, so that paintEvent() only has to draw the image. Without a backdrop the veil alone
 * separates the hint from the views beneath.
 */
#include "ui/drophighlightview.h"

#include "base/localization.h"
#include "ui/symbols.h"
#include "ui/textstyles.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace kestrune {

DropHighlightView::DropHighlightView(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"dropHighlight"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The corners and margin outside the panel stay unpainted, so the widget must not fill its
    // background.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void DropHighlightView::setBackdrop(const QPixmap &content)
{
    if (content.isNull()) {
        m_backdrop = QImage();
        return;
    }
    // Shrinking and growing again with smooth filtering is a cheap, wide blur.
    const QImage image = content.toImage();
    // For example, 1200x840 shrinks to 100x70, grows to 300x210 and then returns to full size. The
    // lower bound keeps a tiny image from rounding to an empty size, which would scale to a null
    // image.
    const QSize small = (image.size() / 12).expandedTo(QSize(1, 1));
    QImage blurred = image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    blurred = blurred.scaled(small * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_backdrop = blurred.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    update();
}

QString DropHighlightView::hintText() const
{
    return localized(u"drop.hint"_s);
}

void DropHighlightView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The inset takes 16 from each side, so a widget 32 or less wide or high has no panel.
    if (panel.isEmpty())
        return;
    QPainterPath shape;
    shape.addRoundedRect(panel, cornerRadius, cornerRadius);

    // A translucent panel: the content behind it blurred, under a veil of the window colour.
    if (!m_backdrop.isNull()) {
        painter.save();
        painter.setClipPath(shape);
        painter.drawImage(QRectF(rect()), m_backdrop);
        painter.restore();
    }
    QColor veil = palette().color(QPalette::Window);
    // With no blur to soften what lies behind, the veil is more opaque to keep the hint readable.
    veil.setAlphaF(m_backdrop.isNull() ? 0.85f : 0.55f);
    painter.fillPath(shape, veil);

    // The border lies inside the shape: its centre line is half a line width in from the edge.
    const QColor tint = accentColor(palette());
    // Half of 3 is 1.5, so the centre line gets radius 10.5 and the stroke's outer edge meets the
    // panel's radius of 12.
    const qreal half = borderWidth / 2;
    QPen border(tint, borderWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dash lengths count in pen widths: 8 / 3 is about 2.67, which draws dashes and gaps 8 long.
    border.setDashPattern({dashLength / borderWidth, dashLength / borderWidth});
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(panel.adjusted(half, half, -half, -half), cornerRadius - half, cornerRadius - half);

    const QFont hintFont = kestrune::font(TextStyle::headline);
    const QFontMetricsF metrics(hintFont);
    const QString hint = hintText();
    const qreal textHeight = metrics.height();
    const qreal blockHeight = symbolSize + spacing + textHeight;
    // Symbol, gap and text are centred as one block: a text height of 20 gives 36 + 8 + 20 = 64,
    // so it starts 32 above the centre.
    const qreal top = panel.center().y() - blockHeight / 2;
    const QPixmap symbol = symbolPixmap(u"app.badge.checkmark"_s, symbolSize, devicePixelRatioF(), tint);
    painter.drawPixmap(QRectF(panel.center().x() - symbolSize / 2.0, top, symbolSize, symbolSize), symbol,
                       QRectF(symbol.rect()));
    painter.setFont(hintFont);
    painter.setPen(tint);
    painter.drawText(QRectF(panel.left(), top + symbolSize + spacing, panel.width(), textHeight),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, hint);
}

void DropHighlightView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace kestrune
