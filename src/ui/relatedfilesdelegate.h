#pragma once

#include <QStyledItemDelegate>

namespace kestrune {

// Draws the rows of a RelatedFileListModel (section headers, the bundle row, item rows and the
// empty text), with a focus frame on the current row while the keyboard moves it, and toggles an
// item's tick on a click anywhere on its row or on the space key.
class RelatedFilesDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Section headers: their text in a small bold secondary style, with room above.
    static constexpr int sectionTopPadding = 10;
    static constexpr int sectionBottomPadding = 4;
    static constexpr qreal focusLineWidth = 2;
    static constexpr qreal focusRadius = 4;

    static void paintFocus(QPainter *painter, const QStyleOptionViewItem &option);
    // A group of leftovers: its tick, the application's name, the count and the group's size.
    static void paintGroupHeader(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

} // namespace kestrune
