/*
 * Works out where things sit in a list row and which palette colours it uses. Geometry starts from
 * contentRect(), while the text colours build on the ground colour, so selection and enabled state
 * reach them all.
 */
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
    // QRect::right() is left + width - 1, hence the + 1: a row 300 wide from x = 0 has content
    // from 8 to 291, and the spinner ends flush at 292.
    return {content.right() + 1 - side, content.top() + (content.height() - side) / 2, side, side};
}

int twoLineHeight()
{
    const int text
        = QFontMetrics(font(TextStyle::body)).height() + textSpacing + QFontMetrics(font(TextStyle::caption)).height();
    return std::max({markWidth, text, int(ProgressView::smallSize)}) + 2 * verticalPadding;
}

namespace {

// Never returns Inactive, so rows keep their active colours when the window loses focus.
QPalette::ColorGroup colorGroup(const QStyleOptionViewItem &option)
{
    return (option.state & QStyle::State_Enabled) ? QPalette::Active : QPalette::Disabled;
}

bool isSelected(const QStyleOptionViewItem &option)
{
    return option.state & QStyle::State_Selected;
}

} // namespace

QColor groundColor(const QStyleOptionViewItem &option)
{
    return option.palette.color(colorGroup(option), isSelected(option) ? QPalette::Highlight : QPalette::Base);
}

QColor primaryColor(const QStyleOptionViewItem &option)
{
    return option.palette.color(colorGroup(option), isSelected(option) ? QPalette::HighlightedText : QPalette::Text);
}

QColor secondaryColor(const QStyleOptionViewItem &option)
{
    // Qualified, because the plain name would find this namespace's one-argument function.
    return kestrune::secondaryColor(primaryColor(option), groundColor(option));
}

} // namespace kestrune::RowMetrics
