/*
 * Supplies the texts of the application bundle's list row and paints it without any widget of its
 * own. Painting runs from left to right, except that the size or spinner at the trailing edge
 * comes before the text, because it decides how much width the text gets. Strings are built anew
 * on each call, so no cache needs refreshing.
 */
#include "ui/appbundlerow.h"

#include "base/localization.h"
#include "catalogue/sizetext.h"
#include "platform/bundleicon.h"
#include "platform/localeservice.h"
#include "ui/pathtext.h"
#include "ui/rowmetrics.h"
#include "ui/rowpainter.h"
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
    // Not a box: the row has no control, and a ticked box that ignores clicks reads as broken.
    return m_willBeRemoved ? u"trash"_s : u"nosign"_s;
}

QString AppBundleRow::title() const
{
    return localizedFormat(u"relatedfiles.appBundle"_s, {m_app.name});
}

QString AppBundleRow::sizeLabel() const
{
    // Only an unset size counts as unknown; a measured size of 0 still goes through sizeText().
    if (!m_app.bundleSizeBytes)
        return {};
    return sizeText(*m_app.bundleSizeBytes, platform::LocaleService::instance().locale());
}

QString AppBundleRow::accessibleDescription() const
{
    QStringList parts {PathText::shown(m_app.path)};
    if (const QString size = sizeLabel(); !size.isEmpty())
        parts.append(size);
    return parts.join(u", "_s);
}

QString AppBundleRow::shownPath(int width) const
{
    // Measured in the caption font because paint() draws the path as the caption line.
    return PathText::elided(PathText::shown(m_app.path), QFontMetrics(font(TextStyle::caption)), width);
}

QSize AppBundleRow::sizeHint()
{
    // Independent of the record, so a long name or path does not widen the list.
    return {2 * RowMetrics::listRowInset + 2 * RowMetrics::markWidth + 160, RowMetrics::twoLineHeight()};
}

QRect AppBundleRow::spinnerRect(const QRect &rowRect)
{
    return RowMetrics::spinnerRect(rowRect);
}

void AppBundleRow::paint(QPainter *painter, const QStyleOptionViewItem &option) const
{
    const QRect content = RowMetrics::contentRect(option.rect);
    const QColor primary = RowMetrics::primaryColor(option);
    const QColor secondary = RowMetrics::secondaryColor(option);
    painter->save();

    int x = content.left();
    const int middle = content.top() + content.height() / 2;
    RowPainter::paintMarkSymbol(painter, x, middle, markSymbol(), secondary);
    x += RowMetrics::markWidth + RowMetrics::spacing;

    const QIcon icon = m_app.icon ? m_app.icon->icon() : platform::BundleIcon::genericIcon();
    icon.paint(painter, QRect(x, middle - iconSize / 2, iconSize, iconSize), Qt::AlignCenter);
    x += iconSize + RowMetrics::spacing;

    const int trailingLeft = RowPainter::paintSizeOrSpinner(painter, option.rect, sizeLabel(), secondary);
    // With the trailing part starting at 300, x at 60 and a spacing of 8, the text gets 232
    // pixels. In a very narrow row the result is held at 0 rather than going negative.
    const int textWidth = std::max(0, trailingLeft - RowMetrics::spacing - x);
    // The path was already shortened to textWidth, hence no second elision.
    RowPainter::paintTitleAndCaption(painter, content, x, textWidth, title(), primary, shownPath(textWidth),
                                     Qt::ElideNone, secondary);
    painter->restore();
}

} // namespace kestrune
