/*
 * Paints one application row in two layers: the style's item panel first, then an AppRow built
 * from the model's roles. Painting a row without a size also reports back through a callback,
 * which lets the owner start its spinner timer on demand.
 */
#include "ui/applistdelegate.h"

#include "ui/applistmodel.h"
#include "ui/approw.h"

#include <QApplication>
#include <QPainter>

namespace kestrune {

void AppListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The selection and hover background as the style draws it, without the default text and icon.
    QStyleOptionViewItem background = option;
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~QStyleOptionViewItem::HasDisplay;
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    InstalledApp shown;
    shown.name = index.data(Qt::DisplayRole).toString();
    shown.path = index.data(AppListModel::PathRole).toString();
    if (const QVariant version = index.data(AppListModel::VersionRole); version.isValid())
        shown.version = version.toString();
    std::optional<qint64> size;
    // An invalid value means not measured yet and leaves size empty, which leads to the spinner
    // callback below; a measured 0 bytes is still a size.
    if (const QVariant bytes = index.data(AppListModel::SizeRole); bytes.isValid())
        size = bytes.toLongLong();
    const AppRow row(std::move(shown), size);
    row.paint(painter, option, index.data(Qt::DecorationRole).value<QIcon>());
    if (!size && m_spinnerPainted)
        m_spinnerPainted();
}

// Ignores the index, so rows with the same option get the same hint; setUniformItemSizes(true) in
// AppListView relies on that.
QSize AppListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return AppRow::sizeHint(option);
}

} // namespace kestrune
