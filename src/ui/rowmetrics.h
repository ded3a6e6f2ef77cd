#pragma once

#include <QColor>
#include <QRect>

class QStyleOptionViewItem;

namespace kestrune {

// The measures shared by the rows of Kestrune's lists.
namespace RowMetrics {

inline constexpr int verticalPadding = 2;
inline constexpr int spacing = 10;
inline constexpr int markWidth = 20; // the frame of the tick mark, lock or kind symbol
inline constexpr int symbolSize = 16;
inline constexpr int textSpacing = 2;
// The list's own inset of its rows from the view's edges (the rows have no horizontal padding).
inline constexpr int listRowInset = 8;

inline QRect contentRect(const QRect &rowRect)
{
    return rowRect.adjusted(listRowInset, verticalPadding, -listRowInset, -verticalPadding);
}

// Where a row's small spinner is drawn: at the trailing edge of its content, centred in its height.
QRect spinnerRect(const QRect &rowRect);

// The height of a row with a body line over a caption line.
int twoLineHeight();

// What a row drawn with `option` stands on: the list's ground, or the selection's.
QColor groundColor(const QStyleOptionViewItem &option);
// The text colours of a row drawn with `option`, legible on its ground.
QColor primaryColor(const QStyleOptionViewItem &option);
QColor secondaryColor(const QStyleOptionViewItem &option);

} // namespace RowMetrics

} // namespace kestrune
