#pragma once

#include "discovery/relatedfile.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QPainter;
class QStyleOptionViewItem;

namespace kestrune {

// One related item in a list: a check box bound to the item's tick (an orange lock instead, and
// the whole row dimmed, when the item cannot be read), the kind's symbol, the kind's label with
// the administrator, loose-match and shared-identifier badges, the path below it as the user reads
// it ("~/Library/…", its front folders giving way first when space runs out; the unreadable-item
// line instead for an unreadable item), and the size when it is known.
class RelatedFileRow final
{
public:
    static constexpr qreal restrictedOpacity = 0.7;
    static constexpr int badgeSpacing = 6;
    static constexpr int badgeHorizontalPadding = 5;
    static constexpr int badgeVerticalPadding = 1;
    static constexpr qreal badgeGroundOpacity = 0.2;

    explicit RelatedFileRow(RelatedFile file);

    const RelatedFile &file() const { return m_file; }

    bool hasCheckBox() const { return !m_file.isAccessRestricted; }
    QString kindLabel() const;
    // The text keys of the badges shown after the kind's label, in their order.
    QStringList badgeKeys() const;
    // The path, why the item is offered (also the possible-match badge's explanation), and why it
    // was left unticked when another bundle shares the identifier.
    QString toolTipText() const;
    // Why the search offers the item, in the chosen language.
    QString reasonText() const;
    // The second line: the path as shown, or the unreadable-item line for an unreadable item.
    QString detailText() const;
    // The line as drawn in `width` pixels: a long path loses its front folders, never its name.
    QString elidedDetailText(int width) const;
    // Empty while the size is unknown.
    QString sizeLabel() const;
    // What assistive technologies read after the kind's label: the kind, the path as shown (and
    // the unreadable-item line), the size when known, the badges, then why the item is offered.
    QString accessibleDescription() const;

    // The name of the item without its folders, as assistive technologies read the check box.
    static QString lastPathComponent(const QString &path);

    static QSize sizeHint();
    // Where the check box is drawn in a row; clicks there toggle the tick.
    static QRect checkBoxRect(const QStyleOptionViewItem &option);

    void paint(QPainter *painter, const QStyleOptionViewItem &option) const;

private:
    RelatedFile m_file;
};

} // namespace kestrune
