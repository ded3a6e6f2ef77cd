/*
 * Draws one related item as a two-line list row and builds the texts for that row, its tooltip and
 * assistive technologies. They all come from the one copy of the item held by the object, and
 * paint() takes its strings from the same methods, so what is drawn and what is read out agree.
 * Painting works from both edges inward: the mark and the kind's symbol fill fixed columns on the
 * left, a known size takes its width on the right, and the label, badges and path share what
 * remains.
 */
#include "ui/relatedfilerow.h"

#include "base/localization.h"
#include "catalogue/sizetext.h"
#include "platform/localeservice.h"
#include "platform/pathtext.h"
#include "ui/fulldiskaccess.h"
#include "ui/kindpresentation.h"
#include "ui/pathtext.h"
#include "ui/rowmetrics.h"
#include "ui/rowpainter.h"
#include "ui/textstyles.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

// paint() compares against this key to choose the badge's colours, so badgeKeys() has to hand out
// the same text.
const QString adminBadgeKey = u"relatedfiles.requiresAdmin"_s;
const QString fuzzyBadgeKey = u"relatedfiles.matchFuzzy"_s;
const QString sharedBadgeKey = u"relatedfiles.sharedIdentifier"_s;

// Badges are measured in paint() and drawn in paintBadge(); both use this font, or the room
// reserved for them would not match the capsules.
QFont badgeFont()
{
    return font(TextStyle::caption2, QFont::Bold);
}

// A capsule with its text; returns the width taken.
int paintBadge(QPainter *painter, int left, int lineTop, int lineHeight, const QString &text, const QColor &ink,
               const QColor &ground)
{
    const QFontMetrics metrics(badgeFont());
    // A text 40 pixels wide gives a capsule of 40 + 2 * 5 = 50.
    const int width = metrics.horizontalAdvance(text) + 2 * RelatedFileRow::badgeHorizontalPadding;
    const int height = metrics.height() + 2 * RelatedFileRow::badgeVerticalPadding;
    const QRectF capsule(left, lineTop + (lineHeight - height) / 2.0, width, height);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A corner radius of half the height turns the short sides into half circles.
    shape.addRoundedRect(capsule, height / 2.0, height / 2.0);
    painter->fillPath(shape, ground);
    painter->setFont(badgeFont());
    painter->setPen(ink);
    painter->drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter->restore();
    return width;
}

} // namespace

RelatedFileRow::RelatedFileRow(RelatedFile file) : m_file(std::move(file))
{ }

QString RelatedFileRow::kindLabel() const
{
    return localizedName(m_file.kind);
}

// The order here is the order in which paint() draws the badges and accessibleDescription() reads
// them.
QStringList RelatedFileRow::badgeKeys() const
{
    QStringList keys;
    if (m_file.requiresAdmin)
        keys.append(adminBadgeKey);
    if (m_file.matchConfidence == RelatedFile::MatchConfidence::fuzzy)
        keys.append(fuzzyBadgeKey);
    if (m_file.isIdentifierShared)
        keys.append(sharedBadgeKey);
    return keys;
}

QString RelatedFileRow::toolTipText() const
{
    // The path is given as stored, not in the form detailText() shows, so the tooltip has the full
    // text even when the row elides it.
    QString text = m_file.path + u'\n' + reasonText();
    if (m_file.isIdentifierShared)
        text += u'\n' + localized(u"relatedfiles.sharedIdentifier.help"_s);
    return text;
}

QString RelatedFileRow::reasonText() const
{
    return localized(textKey(m_file.foundBy));
}

QString RelatedFileRow::detailText() const
{
    return m_file.isAccessRestricted ? unreadableItemsText(1) : PathText::shown(m_file.path);
}

// The font has to be the one paint() uses for the second line, since the cut is computed from its
// metrics. The unreadable-item line is a sentence and loses its end; a path is left to PathText.
QString RelatedFileRow::elidedDetailText(int width) const
{
    const QFontMetrics metrics(font(TextStyle::caption));
    if (m_file.isAccessRestricted)
        return metrics.elidedText(detailText(), Qt::ElideRight, width);
    return PathText::elided(detailText(), metrics, width);
}

QString RelatedFileRow::accessibleDescription() const
{
    // The path is added even for an unreadable item, whose detailText() holds the sentence
    // instead; that sentence then follows as a part of its own.
    QStringList parts {kindLabel(), PathText::shown(m_file.path)};
    if (m_file.isAccessRestricted)
        parts.append(detailText());
    if (const QString size = sizeLabel(); !size.isEmpty())
        parts.append(size);
    for (const QString &key : badgeKeys())
        parts.append(localized(key));
    parts.append(reasonText());
    return parts.join(u", "_s);
}

QString RelatedFileRow::sizeLabel() const
{
    // Tests whether a size is present, not its value: an item of zero bytes still gets a text.
    if (!m_file.sizeBytes)
        return {};
    return sizeText(*m_file.sizeBytes, platform::LocaleService::instance().locale());
}

QString RelatedFileRow::lastPathComponent(const QString &path)
{
    const QString trimmed = platform::withoutTrailingSlashes(path);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    // For "/a/b" the last slash is at 2, so the name starts at 3 and is "b". A single character is
    // returned whole, which keeps "/" from becoming an empty name.
    return slash < 0 || trimmed.size() == 1 ? trimmed : trimmed.mid(slash + 1);
}

QSize RelatedFileRow::sizeHint()
{
    // The width covers both insets, the two mark columns and 160 pixels for text; the row's own
    // content plays no part, so rows are uniform.
    return {2 * RowMetrics::listRowInset + 2 * RowMetrics::markWidth + 160, RowMetrics::twoLineHeight()};
}

// Centres the style's indicator in the mark column, capped to the column and the content height.
// With a 20 pixel column and a 14 pixel indicator the box starts 3 pixels in. Group headers call
// this too, which keeps their boxes in line with those of the items.
QRect RelatedFileRow::checkBoxRect(const QStyleOptionViewItem &option)
{
    const QRect content = RowMetrics::contentRect(option.rect);
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    const int width
        = std::min(RowMetrics::markWidth, style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, option.widget));
    const int height
        = std::min(content.height(), style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, option.widget));
    return {content.left() + (RowMetrics::markWidth - width) / 2, content.top() + (content.height() - height) / 2,
            width, height};
}

void RelatedFileRow::paint(QPainter *painter, const QStyleOptionViewItem &option) const
{
    const QRect content = RowMetrics::contentRect(option.rect);
    // An unreadable row is dimmed as a whole; its texts are chosen to stay legible even so.
    const qreal dimming = m_file.isAccessRestricted ? restrictedOpacity : 1.0;
    const QColor ground = RowMetrics::groundColor(option);
    const QColor primary = legibleColor(RowMetrics::primaryColor(option), ground, minimumTextContrast, dimming);
    const QColor secondary = legibleColor(RowMetrics::secondaryColor(option), ground, minimumTextContrast, dimming);
    const QColor orange = legibleColor(orangeColor(), ground, minimumTextContrast, dimming);
    painter->save();
    // Multiplying keeps any opacity the painter already has; the restore() at the end undoes it.
    if (m_file.isAccessRestricted)
        painter->setOpacity(painter->opacity() * restrictedOpacity);

    int x = content.left();
    const int middle = content.top() + content.height() / 2;
    if (m_file.isAccessRestricted) {
        RowPainter::paintMarkSymbol(painter, x, middle, u"lock.fill"_s, orangeColor());
    } else {
        QStyleOptionButton box;
        box.direction = option.direction;
        box.palette = option.palette;
        box.fontMetrics = option.fontMetrics;
        box.rect = checkBoxRect(option);
        box.state = QStyle::State_Enabled | (m_file.isSelected ? QStyle::State_On : QStyle::State_Off);
        // The box shows focus only when it came from the keyboard, so a mouse click leaves no
        // focus mark.
        if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange))
            box.state |= QStyle::State_HasFocus;
        const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
    }
    // Lock and check box take the same column, so the texts of readable and unreadable rows start
    // at the same place.
    x += RowMetrics::markWidth + RowMetrics::spacing;

    RowPainter::paintMarkSymbol(painter, x, middle, symbolName(m_file.kind), secondary);
    x += RowMetrics::markWidth + RowMetrics::spacing;

    // QRect::right() is the last pixel inside, hence the + 1. Without a size the text runs to this
    // edge.
    int trailingLeft = content.right() + 1;
    if (m_file.sizeBytes)
        trailingLeft = RowPainter::paintTrailingLabel(painter, content, sizeLabel(), secondary);

    const int textRight = trailingLeft - RowMetrics::spacing;
    const int textWidth = std::max(0, textRight - x);
    const QFont bodyFont = font(TextStyle::body);
    const QFontMetrics bodyMetrics(bodyFont);
    const QFont captionFont = font(TextStyle::caption);
    const QFontMetrics captionMetrics(captionFont);
    const int blockHeight = bodyMetrics.height() + RowMetrics::textSpacing + captionMetrics.height();
    const int top = content.top() + (content.height() - blockHeight) / 2;

    // The kind's label, then its badges; the label gives way first when space runs out.
    const QStringList badges = badgeKeys();
    const QFontMetrics badgeMetrics(badgeFont());
    int badgesWidth = 0;
    // Has to add up to what the drawing loop below uses: a 40 pixel text counts 6 + 40 + 2 * 5 =
    // 56.
    for (const QString &key : badges)
        badgesWidth += badgeSpacing + badgeMetrics.horizontalAdvance(localized(key)) + 2 * badgeHorizontalPadding;
    const QString label = kindLabel();
    // With 200 pixels of text width and 56 of badges the label gets 144. If the badges need more
    // than the whole width it gets 0, while they keep their full size.
    const int labelRoom = std::max(0, textWidth - badgesWidth);
    const QString shownLabel = bodyMetrics.elidedText(label, Qt::ElideRight, labelRoom);
    painter->setFont(bodyFont);
    painter->setPen(primary);
    painter->drawText(QRect(x, top, labelRoom, bodyMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownLabel);
    // Badges follow the label as drawn, not the room it was given, so a short label has them right
    // behind it. The minimum covers an elided text that is still wider than its room.
    int badgeLeft = x + std::min(labelRoom, bodyMetrics.horizontalAdvance(shownLabel));
    for (const QString &key : badges) {
        badgeLeft += badgeSpacing;
        // The capsule is a faint wash of the badge's colour; its text is that colour made legible
        // on the wash.
        const bool isAdmin = key == adminBadgeKey;
        QColor wash = isAdmin ? RowMetrics::secondaryColor(option) : orangeColor();
        wash.setAlphaF(float(badgeGroundOpacity));
        // The contrast is measured against the wash laid over the row's ground, because that blend
        // is what lies behind the text.
        const QColor ink
            = legibleColor(isAdmin ? secondary : orangeColor(), composited(wash, ground), minimumTextContrast, dimming);
        badgeLeft += paintBadge(painter, badgeLeft, top, bodyMetrics.height(), localized(key), ink, wash);
    }

    painter->setFont(captionFont);
    painter->setPen(m_file.isAccessRestricted ? orange : secondary);
    painter->drawText(
        QRect(x, top + bodyMetrics.height() + RowMetrics::textSpacing, textWidth, captionMetrics.height()),
        // Not clipped to the line's box: an underscore sits below it in small fonts.
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, elidedDetailText(textWidth));
    painter->restore();
}

} // namespace kestrune
