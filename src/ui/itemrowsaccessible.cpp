/*
 * Presents a row view to assistive technologies as a list with one child interface per model row.
 * child() makes a row's interface on demand, registers it with QAccessible and keeps its id in
 * m_rows under the row number. The cache is emptied when the model is swapped or its rows change,
 * since a number could then mean another row. The model is watched only from the first child()
 * call on, so no tick is announced before that. The row interfaces read the model afresh for each
 * answer and write ticks back through setData().
 */
#include "ui/itemrowsaccessible.h"

#include "ui/itemrowsview.h"
#include "ui/relatedfilelistmodel.h"

#include <QAbstractItemModel>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

using RowType = RelatedFileListModel::RowType;

RowType rowTypeOf(const QModelIndex &index)
{
    return RowType(index.data(RelatedFileListModel::RowTypeRole).toInt());
}

} // namespace

ItemRowsAccessible::ItemRowsAccessible(ItemRowsView *view) : QAccessibleWidget(view, QAccessible::List)
{ }

ItemRowsAccessible::~ItemRowsAccessible()
{
    // The connections have no context object, so Qt would not drop them with this interface, and
    // their lambdas would go on using a dead `this`.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    forgetRows();
}

QAccessibleInterface *ItemRowsAccessible::factory(const QString &className, QObject *object)
{
    // Qt asks with the class names up an object's inheritance chain; null lets it go on to other
    // factories and base classes. The name match is also what makes the cast below valid.
    if (className == QLatin1StringView(ItemRowsView::staticMetaObject.className()) && object && object->isWidgetType())
        return new ItemRowsAccessible(static_cast<ItemRowsView *>(object));
    return nullptr;
}

ItemRowsView *ItemRowsAccessible::view() const
{
    return static_cast<ItemRowsView *>(widget());
}

void ItemRowsAccessible::forgetRows() const
{
    // The map is emptied before the interfaces are deleted, so that a call arriving during the
    // deletion finds no id that is about to die.
    const QHash<int, QAccessible::Id> rows = std::exchange(m_rows, {});
    for (const QAccessible::Id id : rows)
        QAccessible::deleteAccessibleInterface(id);
}

void ItemRowsAccessible::watchModel() const
{
    QAbstractItemModel *model = view()->model();
    // For an unchanged model the connections and cached rows still hold. Otherwise both are
    // dropped before the new model is taken up, even when there is none.
    if (model == m_model)
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    m_connections.clear();
    forgetRows();
    m_model = model;
    if (!model)
        return;
    const auto forget = [this] { forgetRows(); };
    // The changes that can shift row numbers clear the cache; dataChanged leaves rows in place, so
    // it only announces ticks.
    m_connections = {
        QObject::connect(model, &QAbstractItemModel::modelReset, forget),
        QObject::connect(model, &QAbstractItemModel::layoutChanged, forget),
        QObject::connect(model, &QAbstractItemModel::rowsInserted, forget),
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, forget),
        QObject::connect(model, &QAbstractItemModel::rowsMoved, forget),
        QObject::connect(model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                             // By Qt's convention an empty role list means that anything may have
                             // changed, so it counts as a change of the tick.
                             if (!roles.isEmpty() && !roles.contains(Qt::CheckStateRole))
                                 return;
                             for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                                 announceCheckChange(row);
                         }),
    };
}

void ItemRowsAccessible::announceCheckChange(int row) const
{
    // A row whose interface was not asked for has nobody to tell about it.
    if (!m_rows.contains(row))
        return;
    QAccessibleInterface *rowInterface = QAccessible::accessibleInterface(m_rows.value(row));
    if (!rowInterface)
        return;
    // The event carries which states changed, not their new values: `checked` is set for an untick
    // too, and the listener reads the new value from state().
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(rowInterface, changed);
    QAccessible::updateAccessibility(&event);
}

int ItemRowsAccessible::childCount() const
{
    const QAbstractItemModel *model = view()->model();
    return model ? model->rowCount(view()->rootIndex()) : 0;
}

QAccessibleInterface *ItemRowsAccessible::child(int index) const
{
    // Has to come before the lookup, or ids kept for a previous model could be returned for this
    // one.
    watchModel();
    if (index < 0 || index >= childCount())
        return nullptr;
    if (const auto found = m_rows.constFind(index); found != m_rows.cend()) {
        // The id may outlast its interface; in that case a new one is made below and replaces the
        // entry.
        if (QAccessibleInterface *known = QAccessible::accessibleInterface(*found))
            return known;
    }
    auto *row = new ItemRowAccessible(view(), view()->model()->index(index, 0, view()->rootIndex()));
    // Registration hands the interface to QAccessible, which is why only the id is kept here and
    // forgetRows() deletes through it.
    m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
    return row;
}

int ItemRowsAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    // Compared by id, as that is what the cache stores; an interface that is not in the cache
    // gives -1.
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child));
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (it.value() == id)
            return it.key();
    }
    return -1;
}

QAccessibleInterface *ItemRowsAccessible::childAt(int x, int y) const
{
    // indexAt() expects viewport coordinates, so the screen point is mapped to the viewport and
    // not to the view.
    const QPoint point = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(point);
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessible::State ItemRowsAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.focusable = true;
    return state;
}

ItemRowAccessible::ItemRowAccessible(ItemRowsView *view, const QModelIndex &index) : m_view(view), m_index(index)
{ }

bool ItemRowAccessible::isValid() const
{
    // The persistent index follows its row and turns invalid when the row is removed; the model
    // comparison catches a view that has since been given another model.
    return m_view && m_index.isValid() && m_index.model() == m_view->model();
}

QWindow *ItemRowAccessible::window() const
{
    return m_view ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface *ItemRowAccessible::parent() const
{
    return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
}

bool ItemRowAccessible::isItem() const
{
    return isValid() && rowTypeOf(m_index) == RowType::file;
}

bool ItemRowAccessible::isCheckable() const
{
    // The flag alone is not enough: a row without a check state value has nothing to toggle.
    return isItem() && (m_index.flags() & Qt::ItemIsUserCheckable) && m_index.data(Qt::CheckStateRole).isValid();
}

QString ItemRowAccessible::text(QAccessible::Text t) const
{
    if (!isValid())
        return {};
    switch (t) {
    case QAccessible::Name: {
        const QString name = m_index.data(Qt::AccessibleTextRole).toString();
        // The accessible text wins; the displayed text stands in when the model gives none.
        return name.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : name;
    }
    case QAccessible::Description:
        return m_index.data(Qt::AccessibleDescriptionRole).toString();
    default:
        return {};
    }
}

QRect ItemRowAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect local = m_view->visualRect(m_index);
    return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::Role ItemRowAccessible::role() const
{
    if (!isValid())
        return QAccessible::NoRole;
    switch (rowTypeOf(m_index)) {
    case RowType::sectionHeader:
        return QAccessible::Heading;
    case RowType::emptyFiles:
        return QAccessible::StaticText;
    case RowType::appBundle:
    case RowType::file:
        break;
    }
    return QAccessible::ListItem;
}

QAccessible::State ItemRowAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    // A row scrolled out of the viewport stays valid and is only marked as invisible.
    if (!m_view->viewport()->rect().intersects(m_view->visualRect(m_index)))
        state.invisible = true;
    if (isItem()) {
        state.focusable = true;
        state.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
        state.active = m_view->currentIndex() == m_index;
    }
    if (isCheckable()) {
        state.checkable = true;
        state.checked = m_index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    } else if (isItem()) {
        // An item that cannot be read can never be ticked.
        state.disabled = true;
    }
    return state;
}

void *ItemRowAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList ItemRowAccessible::actionNames() const
{
    QStringList names;
    if (isCheckable())
        names.append(toggleAction());
    if (isItem())
        names.append(setFocusAction());
    return names;
}

void ItemRowAccessible::doAction(const QString &actionName)
{
    // A client may still hold a row whose model row is gone, so validity is checked again at the
    // time of the action.
    if (!isValid())
        return;
    if (actionName == toggleAction() && isCheckable()) {
        // Anything but fully checked counts as unticked, so a partially checked row becomes
        // checked.
        const bool checked = m_index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        // Nothing is announced here; the announcement comes from the model's dataChanged signal.
        m_view->model()->setData(m_index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    } else if (actionName == setFocusAction() && isItem()) {
        m_view->setFocus(Qt::OtherFocusReason);
        m_view->setCurrentIndex(m_index);
    }
}

QStringList ItemRowAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == toggleAction())
        return {u"Space"_s};
    return {};
}

} // namespace kestrune
