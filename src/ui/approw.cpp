/*
 * Measures and draws a single list row from the record and optional size it was built with.
 * Painting works from both edges inwards: the icon takes the leading edge, the size or spinner the
 * trailing one, and the name block gets the width left between them. The height and spinner
 * geometry are static because they depend on no record.
 */
#include "ui/approw.h"

#include "catalogue/sizetext.h"
#include "platform/localeservice.h"
#include "ui/progressview.h"
#include "ui/rowpainter.h"
#include "ui/textstyles.h"

#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace kestrune {

AppRow::AppRow(InstalledApp app, std::optional<qint64> sizeBytes) : m_app(std::move(app)), m_sizeBytes(sizeBytes)
{ }

QString AppRow::sizeLabel() const
{
    // A measured size of zero still counts as known and is formatted; only a missing value gives
    // the empty text that paint() hands on.
    if (!m_sizeBytes)
        return {};
    return sizeText(*m_sizeBytes, platform::LocaleService::instance().locale());
}

QSize AppRow::sizeHint(const QStyleOptionViewItem &)
{
    // Measured from the two text styles, not from the option's font or the row's own version text.
    const int text
        = QFontMetrics(font(TextStyle::body)).height() + textSpacing + QFontMetrics(font(TextStyle::caption)).height();
    const int height = std::max({iconSize, text, int(ProgressView::smallSize)}) + 2 * verticalPadding;
    return {2 * RowMetrics::listRowInset + iconSize + spacing + 120, height};
}

QRect AppRow::spinnerRect(const QRect &rowRect)
{
    return RowMetrics::spinnerRect(rowRect);
}

void AppRow::paint(QPainter *painter, const QStyleOptionViewItem &option, const QIcon &icon) const
{
    const QRect content = RowMetrics::contentRect(option.rect);
    const bool selected = option.state & QStyle::State_Selected;
    // Disabled is tested first, so a disabled row in an active window still gets the disabled
    // colours.
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
        : (option.state & QStyle::State_Active)                                ? QPalette::Active
                                                                               : QPalette::Inactive;
    const QColor primary = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor ground = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
    const QColor secondary = secondaryColor(primary, ground);

    painter->save();
    // Centred vertically: in a content height of 40 the 28-pixel icon starts 6 pixels down.
    const QRect iconRect(content.left(), content.top() + (content.height() - iconSize) / 2, iconSize, iconSize);
    // Application icons keep their own colours on a selected row.
    icon.paint(painter, iconRect, Qt::AlignCenter, QIcon::Normal);

    // The trailing element: the size text, or the spinner while the size is unknown.
    const int trailingLeft = RowPainter::paintSizeOrSpinner(painter, option.rect, sizeLabel(), secondary);

    // The name with the version below it, centred as a block.
    const int textLeft = iconRect.right() + 1 + spacing;
    // QRect::right() is the last pixel inside the icon, hence the 1 added above. The clamp keeps a
    // very narrow row from passing a negative width.
    const int textWidth = std::max(0, trailingLeft - spacing - textLeft);
    RowPainter::paintTitleAndCaption(painter, content, textLeft, textWidth, m_app.name, primary, m_app.version,
                                     Qt::ElideRight, secondary);
    painter->restore();
}

} // namespace kestrune
