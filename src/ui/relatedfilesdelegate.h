#pragma once

#include <QStyledItemDelegate>

namespace kestrune {

// Draws the rows of a RelatedFileListModel (section headers, the bundle row, item rows and the
// empty text) and toggles an item's tick on a click into its check box or on the space key.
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

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

} // namespace kestrune
