#pragma once

#include <QListView>

class QMenu;

namespace kestrune {

// The list of a RelatedFileListModel: the keyboard cursor moves over the item rows only (section
// headers, the bundle row and the empty text are passed over), the first Tab into the list lands
// on the first item, and the delegate draws the focus on the current row.
class ItemRowsView final : public QListView
{
    Q_OBJECT

public:
    explicit ItemRowsView(QWidget *parent = nullptr);

    // The first item row at or after `row` (before it when `step` is negative); invalid when none.
    QModelIndex itemRowFrom(int row, int step) const;
    // The menu of a row with a path (an item or the bundle): Show in Files, Copy Path; null otherwise.
    static QMenu *makeRowMenu(const QModelIndex &index, QWidget *parent);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool isItemRow(const QModelIndex &index) const;
};

} // namespace kestrune
