#include "ui/rowmetrics.h"

#include "ui/progressview.h"
#include "ui/textstyles.h"

#include <QFontMetrics>
#include <QStyleOptionViewItem>

namespace kestrune::RowMetrics {

QRect spinnerRect(const QRect &rowRect)
{
    const QRect content = contentRect(rowRect);
    const int side = ProgressView::smallSize;
    return {content.right() + 1 - side, content.top() + (content.height() - side) / 2, side, side};
}

int twoLineHeight()
{
    const int text
        = QFontMetrics(font(TextStyle::body)).height() + textSpacing + QFontMetrics(font(TextStyle::caption)).height();
    return std::max({markWidth, text, int(ProgressView::smallSize)}) + 2 * verticalPadding;
}

QColor primaryColor(const QStyleOptionViewItem &option)
{
    const QPalette::ColorGroup group = (option.state & QStyle::State_Enabled) ? QPalette::Active : QPalette::Disabled;
    return option.palette.color(group, QPalette::Text);
}

QColor secondaryColor(const QStyleOptionViewItem &option)
{
    QColor color = primaryColor(option);
    color.setAlphaF(kestrune::secondaryColor(option.palette).alphaF());
    return color;
}

} // namespace kestrune::RowMetrics
