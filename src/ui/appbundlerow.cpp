#include "ui/appbundlerow.h"

#include "app/localization.h"
#include "catalogue/sizetext.h"
#include "platform/bundleicon.h"
#include "platform/localeservice.h"
#include "ui/progressview.h"
#include "ui/rowmetrics.h"
#include "ui/symbols.h"
#include "ui/textstyles.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionViewItem>

using namespace Qt::StringLiterals;

namespace kestrune {

AppBundleRow::AppBundleRow(InstalledApp app, bool willBeRemoved) : m_app(std::move(app)), m_willBeRemoved(willBeRemoved)
{ }

QString AppBundleRow::markSymbol() const
{
    return m_willBeRemoved ? u"checkmark.square.fill"_s : u"minus.square"_s;
}

QString AppBundleRow::title() const
{
    return localizedFormat(u"relatedfiles.appBundle"_s, {m_app.name});
}

QString AppBundleRow::sizeLabel() const
{
    if (!m_app.bundleSizeBytes)
        return {};
    return sizeText(*m_app.bundleSizeBytes, platform::LocaleService::instance().locale());
}

QSize AppBundleRow::sizeHint()
{
    return {2 * RowMetrics::listRowInset + 2 * RowMetrics::markWidth + 160, RowMetrics::twoLineHeight()};
}

QRect AppBundleRow::spinnerRect(const QRect &rowRect)
{
    const QRect content = RowMetrics::contentRect(rowRect);
    const int side = ProgressView::smallSize;
    return {content.right() + 1 - side, content.top() + (content.height() - side) / 2, side, side};
}

void AppBundleRow::paint(QPainter *painter, const QStyleOptionViewItem &option) const
{
    const QRect content = RowMetrics::contentRect(option.rect);
    const QColor primary = RowMetrics::primaryColor(option);
    const QColor secondary = RowMetrics::secondaryColor(option);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->save();

    int x = content.left();
    const int middle = content.top() + content.height() / 2;
    const int symbol = RowMetrics::symbolSize;
    painter->drawPixmap(QRect(x + (RowMetrics::markWidth - symbol) / 2, middle - symbol / 2, symbol, symbol),
                        symbolPixmap(markSymbol(), symbol, ratio, secondary));
    x += RowMetrics::markWidth + RowMetrics::spacing;

    const QIcon icon = m_app.icon ? m_app.icon->icon() : platform::BundleIcon::genericIcon();
    icon.paint(painter, QRect(x, middle - iconSize / 2, iconSize, iconSize), Qt::AlignCenter);
    x += iconSize + RowMetrics::spacing;

    // The size at the trailing edge, or the spinner while it is measured.
    int trailingLeft = content.right() + 1;
    const QFont captionFont = font(TextStyle::caption);
    const QFontMetrics captionMetrics(captionFont);
    if (m_app.bundleSizeBytes) {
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

    const int textWidth = std::max(0, trailingLeft - RowMetrics::spacing - x);
    const QFont bodyFont = font(TextStyle::body);
    const QFontMetrics bodyMetrics(bodyFont);
    const int blockHeight = bodyMetrics.height() + RowMetrics::textSpacing + captionMetrics.height();
    const int top = content.top() + (content.height() - blockHeight) / 2;
    painter->setFont(bodyFont);
    painter->setPen(primary);
    painter->drawText(QRect(x, top, textWidth, bodyMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      bodyMetrics.elidedText(title(), Qt::ElideRight, textWidth));
    painter->setFont(captionFont);
    painter->setPen(secondary);
    painter->drawText(
        QRect(x, top + bodyMetrics.height() + RowMetrics::textSpacing, textWidth, captionMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        captionMetrics.elidedText(m_app.path, Qt::ElideMiddle, textWidth));
    painter->restore();
}

} // namespace kestrune
