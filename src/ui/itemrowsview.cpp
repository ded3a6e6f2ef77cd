/*
 * A list view that steers its cursor onto file and group header rows and offers a menu for rows
 * that have a path. Arrow keys, Home, End, page moves and focus by keyboard all find their target
 * through itemRowFrom(), which scans from a row in one direction. Mouse presses are left to
 * QListView first, and the earlier cursor is put back if the press ended on another kind of row.
 */
#include "ui/itemrowsview.h"

#include "base/localization.h"
#include "platform/desktop.h"
#include "ui/accessiblefactory.h"
#include "ui/relatedfilelistmodel.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace kestrune {

ItemRowsView::ItemRowsView(QWidget *parent) : QListView(parent)
{
    ensureAccessibleInterfaces();
}

bool ItemRowsView::isItemRow(const QModelIndex &index) const
{
    if (!index.isValid())
        return false;
    const auto type = RelatedFileListModel::RowType(index.data(RelatedFileListModel::RowTypeRole).toInt());
    return type == RelatedFileListModel::RowType::file || type == RelatedFileListModel::RowType::groupHeader;
}

QMenu *ItemRowsView::makeRowMenu(const QModelIndex &index, QWidget *parent)
{
    const QString path = index.data(RelatedFileListModel::PathRole).toString();
    // Reading the path first is fine for an invalid index, whose data() is an empty QVariant.
    if (!index.isValid() || path.isEmpty())
        return nullptr;
    auto *menu = new QMenu(parent);
    menu->setObjectName(u"rowMenu"_s);
    QAction *reveal = menu->addAction(localized(u"menu.row.showInFiles"_s));
    reveal->setObjectName(u"showInFiles"_s);
    // The path is captured by copy, so the action does not depend on the index, which may go stale
    // while the menu is open.
    QObject::connect(reveal, &QAction::triggered, menu, [path] { platform::Desktop::instance().revealItem(path); });
    QAction *copy = menu->addAction(localized(u"menu.row.copyPath"_s));
    copy->setObjectName(u"copyPath"_s);
    QObject::connect(copy, &QAction::triggered, menu, [path] { QGuiApplication::clipboard()->setText(path); });
    return menu;
}

void ItemRowsView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    QMenu *menu = makeRowMenu(index, this);
    if (!menu) {
        QListView::contextMenuEvent(event);
        return;
    }
    // popup() returns at once, so the menu has to delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

QModelIndex ItemRowsView::itemRowFrom(int row, int step) const
{
    if (!model())
        return {};
    const int rows = model()->rowCount(rootIndex());
    // The starting row itself is tested, and only the sign of `step` counts. With rows header,
    // file, header, file, a start at 2 gives 3 going forward and 1 going back. A start outside the
    // rows, such as -1, skips the loop and gives an invalid index.
    for (; row >= 0 && row < rows; row += step < 0 ? -1 : 1) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        if (isItemRow(index))
            return index;
    }
    return {};
}

QModelIndex ItemRowsView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    const bool onItem = isItemRow(current);
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    // One step passes over the rows that are no items; at either end the cursor stays.
    const auto step = [&](int direction) {
        // With no item current there is nothing to step from, so either direction leads to the
        // first item.
        if (!onItem)
            return itemRowFrom(0, 1);
        const QModelIndex next = itemRowFrom(current.row() + direction, direction);
        return next.isValid() ? next : current;
    };
    switch (cursorAction) {
    case MoveUp:
    case MoveLeft:
    case MovePrevious:
        return step(-1);
    case MoveDown:
    case MoveRight:
    case MoveNext:
        return step(1);
    case MoveHome:
        return itemRowFrom(0, 1);
    case MoveEnd:
        return itemRowFrom(rows - 1, -1);
    case MovePageUp:
    case MovePageDown: {
        // QListView works out how far a page reaches; only a landing on a row that is no item is
        // corrected.
        const QModelIndex moved = QListView::moveCursor(cursorAction, modifiers);
        if (!moved.isValid() || isItemRow(moved))
            return moved;
        const int direction = cursorAction == MovePageUp ? -1 : 1;
        const QModelIndex item = itemRowFrom(moved.row(), direction);
        // With nothing further in the direction of travel the search turns back: Page Down onto a
        // last row 9 that is a header, with an item in row 8, ends on 8.
        return item.isValid() ? item : itemRowFrom(moved.row(), -direction);
    }
    }
    return QListView::moveCursor(cursorAction, modifiers);
}

void ItemRowsView::focusInEvent(QFocusEvent *event)
{
    // Reached by the keyboard with no item current: the first item becomes current, so that
    // Space toggles it and the focus shows at once.
    if (event->reason() != Qt::MouseFocusReason && !isItemRow(currentIndex())) {
        const QModelIndex first = itemRowFrom(0, 1);
        // NoUpdate moves the current row without touching the selection.
        if (first.isValid())
            selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    }
    QListView::focusInEvent(event);
}

void ItemRowsView::mousePressEvent(QMouseEvent *event)
{
    // Taken before the base class handles the press, which can move the current index.
    const QModelIndex before = currentIndex();
    QListView::mousePressEvent(event);
    // A press on a header or the bundle row leaves the cursor where it was.
    if (!isItemRow(currentIndex()) && selectionModel())
        selectionModel()->setCurrentIndex(before, QItemSelectionModel::NoUpdate);
}

} // namespace kestrune
