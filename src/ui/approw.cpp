#include "ui/approw.h"

#include "catalogue/sizetext.h"
#include "platform/localeservice.h"
#include "ui/progressview.h"
#include "ui/textstyles.h"

#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace kestrune {

namespace {

// The list's own inset of its rows from the column's edges (the row itself has no horizontal padding).
constexpr int listRowInset = 8;

QRect contentRect(const QRect &rowRect)
{
    return rowRect.adjusted(listRowInset, AppRow::verticalPadding, -listRowInset, -AppRow::verticalPadding);
}

} // namespace

AppRow::AppRow(InstalledApp app, std::optional<qint64> sizeBytes) : m_app(std::move(app)), m_sizeBytes(sizeBytes)
{ }

QString AppRow::sizeLabel() const
{
    if (!m_sizeBytes)
        return {};
    return sizeText(*m_sizeBytes, platform::LocaleService::instance().locale());
}

QSize AppRow::sizeHint(const QStyleOptionViewItem &)
{
    const int text
        = QFontMetrics(font(TextStyle::body)).height() + textSpacing + QFontMetrics(font(TextStyle::caption)).height();
    const int height = std::max({iconSize, text, int(ProgressView::smallSize)}) + 2 * verticalPadding;
    return {2 * listRowInset + iconSize + spacing + 120, height};
}

QRect AppRow::spinnerRect(const QRect &rowRect)
{
    const QRect content = contentRect(rowRect);
    const int side = ProgressView::smallSize;
    return {content.right() + 1 - side, content.top() + (content.height() - side) / 2, side, side};
}

void AppRow::paint(QPainter *painter, const QStyleOptionViewItem &option, const QIcon &icon) const
{
    const QRect content = contentRect(option.rect);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
        : (option.state & QStyle::State_Active)                                ? QPalette::Active
                                                                               : QPalette::Inactive;
    const QColor primary = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    QColor secondary = primary;
    secondary.setAlphaF(secondaryColor(option.palette).alphaF());

    painter->save();
    const QRect iconRect(content.left(), content.top() + (content.height() - iconSize) / 2, iconSize, iconSize);
    // Application icons keep their own colours on a selected row.
    icon.paint(painter, iconRect, Qt::AlignCenter, QIcon::Normal);

    // The trailing element: the size text, or the spinner while the size is unknown.
    int trailingLeft = content.right() + 1;
    const QFont captionFont = font(TextStyle::caption);
    const QFontMetrics captionMetrics(captionFont);
    if (m_sizeBytes) {
        const QString label = sizeLabel();
        const int width = captionMetrics.horizontalAdvance(label);
        trailingLeft -= width;
        painter->setFont(captionFont);
        painter->setPen(secondary);
        painter->drawText(QRect(trailingLeft, content.top(), width, content.height()),
                          Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, label);
    } else {
        const QRect spinner = spinnerRect(option.rect);
        trailingLeft = spinner.left();
        ProgressView::paintSpinner(*painter, spinner, secondary);
    }

    // The name with the version below it, centred as a block.
    const int textLeft = iconRect.right() + 1 + spacing;
    const int textWidth = std::max(0, trailingLeft - spacing - textLeft);
    const QFont bodyFont = font(TextStyle::body);
    const QFontMetrics bodyMetrics(bodyFont);
    const int blockHeight = bodyMetrics.height() + (m_app.version ? textSpacing + captionMetrics.height() : 0);
    const int top = content.top() + (content.height() - blockHeight) / 2;
    painter->setFont(bodyFont);
    painter->setPen(primary);
    painter->drawText(QRect(textLeft, top, textWidth, bodyMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      bodyMetrics.elidedText(m_app.name, Qt::ElideRight, textWidth));
    if (m_app.version) {
        painter->setFont(captionFont);
        painter->setPen(secondary);
        painter->drawText(QRect(textLeft, top + bodyMetrics.height() + textSpacing, textWidth, captionMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          captionMetrics.elidedText(*m_app.version, Qt::ElideRight, textWidth));
    }
    painter->restore();
}

} // namespace kestrune
