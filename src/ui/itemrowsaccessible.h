#pragma once

#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>

class QAbstractItemModel;

namespace kestrune {

class ItemRowsView;

// What assistive technologies see of an ItemRowsView: a list whose children are its rows. An item
// row that can be ticked is a checkable list item whose checked state follows the tick and whose
// toggle action ticks or unticks it; section headers are headings; the bundle row and the empty
// text are plain items. Names and descriptions come from the model's accessible text roles.
class ItemRowsAccessible final : public QAccessibleWidget
{
public:
    explicit ItemRowsAccessible(ItemRowsView *view);
    ~ItemRowsAccessible() override;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessible::State state() const override;

    // The rows' interfaces are made on demand and kept until the model's rows change.
    void forgetRows() const;
    // Tells assistive technologies that the tick of `row` changed.
    void announceCheckChange(int row) const;

    static QAccessibleInterface *factory(const QString &className, QObject *object);

private:
    ItemRowsView *view() const;
    void watchModel() const;

    mutable QPointer<QAbstractItemModel> m_model;
    mutable QHash<int, QAccessible::Id> m_rows;
    mutable QList<QMetaObject::Connection> m_connections;
};

// One row of an ItemRowsView.
class ItemRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    ItemRowAccessible(ItemRowsView *view, const QModelIndex &index);

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    bool isItem() const;
    bool isCheckable() const;

    QPointer<ItemRowsView> m_view;
    QPersistentModelIndex m_index;
};

} // namespace kestrune
