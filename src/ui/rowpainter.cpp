/*
 * Draws the parts of a list row straight onto the caller's painter. The functions for the trailing
 * edge return the left edge of what they drew, so that a caller can work out the width left for
 * the title and caption. Font and pen are set on the painter and not restored, so later drawing
 * must set its own.
 */
#include "ui/rowpainter.h"

#include "ui/progressview.h"
#include "ui/rowmetrics.h"
#include "ui/symbols.h"
#include "ui/textstyles.h"

#include <QFontMetrics>
#include <QPainter>

namespace kestrune::RowPainter {

void paintMarkSymbol(QPainter *painter, int left, int middle, const QString &symbolName, const QColor &color)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int symbol = RowMetrics::symbolSize;
    // The 16 pixel symbol in the 20 pixel column starts at left + 2 and reaches 8 pixels above
    // `middle`.
    painter->drawPixmap(QRect(left + (RowMetrics::markWidth - symbol) / 2, middle - symbol / 2, symbol, symbol),
                        symbolPixmap(symbolName, symbol, ratio, color));
}

int paintTrailingLabel(QPainter *painter, const QRect &content, const QString &label, const QColor &color)
{
    const QFont captionFont = font(TextStyle::caption);
    const int width = QFontMetrics(captionFont).horizontalAdvance(label);
    const int left = content.right() + 1 - width;
    painter->setFont(captionFont);
    painter->setPen(color);
    painter->drawText(QRect(left, content.top(), width, content.height()),
                      Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, label);
    return left;
}

int paintSizeOrSpinner(QPainter *painter, const QRect &rowRect, const QString &sizeLabel, const QColor &color)
{
    if (!sizeLabel.isEmpty())
        return paintTrailingLabel(painter, RowMetrics::contentRect(rowRect), sizeLabel, color);
    // Takes the whole row, since spinnerRect() applies the content insets itself; passing the
    // content rectangle would inset it twice.
    const QRect spinner = RowMetrics::spinnerRect(rowRect);
    ProgressView::paintSpinner(*painter, spinner, color);
    return spinner.left();
}

void paintTitleAndCaption(QPainter *painter, const QRect &content, int left, int width, const QString &title,
                          const QColor &titleColor, const std::optional<QString> &caption,
                          Qt::TextElideMode captionElision, const QColor &captionColor)
{
    const QFont bodyFont = font(TextStyle::body);
    const QFontMetrics bodyMetrics(bodyFont);
    const QFont captionFont = font(TextStyle::caption);
    const QFontMetrics captionMetrics(captionFont);
    const int blockHeight = bodyMetrics.height() + (caption ? RowMetrics::textSpacing + captionMetrics.height() : 0);
    const int top = content.top() + (content.height() - blockHeight) / 2;
    painter->setFont(bodyFont);
    painter->setPen(titleColor);
    painter->drawText(QRect(left, top, width, bodyMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      bodyMetrics.elidedText(title, Qt::ElideRight, width));
    // Only an absent caption ends here; an empty string still counts as one, and its line has
    // already moved the title up.
    if (!caption)
        return;
    painter->setFont(captionFont);
    painter->setPen(captionColor);
    // Not clipped to the line's box: an underscore sits below it in small fonts.
    painter->drawText(QRect(left, top + bodyMetrics.height() + RowMetrics::textSpacing, width, captionMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                      captionMetrics.elidedText(*caption, captionElision, width));
}

} // namespace kestrune::RowPainter
