#pragma once

#include <optional>

#include <QColor>
#include <QRect>
#include <QString>

class QPainter;

namespace kestrune {

// The pieces that the list rows draw alike, laid out with RowMetrics.
namespace RowPainter {

// A symbol centred in the mark column that starts at `left`, on the line through `middle`.
void paintMarkSymbol(QPainter *painter, int left, int middle, const QString &symbolName, const QColor &color);

// A label in the caption font at the trailing edge of `content`; returns the left edge it took.
int paintTrailingLabel(QPainter *painter, const QRect &content, const QString &label, const QColor &color);

// The size label at the trailing edge of the row, or the small spinner at RowMetrics::spinnerRect()
// while the label is empty (the size is still being measured); returns the left edge it took.
int paintSizeOrSpinner(QPainter *painter, const QRect &rowRect, const QString &sizeLabel, const QColor &color);

// A title in the body font over a caption in the caption font, centred together in the content's
// height, from `left` over `width` pixels; without a caption the title alone is centred.
void paintTitleAndCaption(QPainter *painter, const QRect &content, int left, int width, const QString &title,
                          const QColor &titleColor, const std::optional<QString> &caption,
                          Qt::TextElideMode captionElision, const QColor &captionColor);

} // namespace RowPainter

} // namespace kestrune
