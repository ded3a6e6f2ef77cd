#pragma once

#include <functional>

#include <QStyledItemDelegate>

namespace kestrune {

// Draws the rows of the application list as AppRow lays them out, from the roles of
// AppListModel. Only rows being painted ask for their icon, so scrolling a long list decodes the
// icons of the visible rows alone.
class AppListDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Called whenever a row is drawn with its spinner, so the owner can keep spinners turning.
    void setSpinnerPainted(std::function<void()> spinnerPainted) { m_spinnerPainted = std::move(spinnerPainted); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    std::function<void()> m_spinnerPainted;
};

} // namespace kestrune
