#include "ui/relatedfilesdelegate.h"

#include "ui/appbundlerow.h"
#include "ui/relatedfilelistmodel.h"
#include "ui/relatedfilerow.h"
#include "ui/rowmetrics.h"
#include "ui/textstyles.h"

#include <optional>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kestrune {

namespace {

using RowType = RelatedFileListModel::RowType;

RowType typeOf(const QModelIndex &index)
{
    return RowType(index.data(RelatedFileListModel::RowTypeRole).toInt());
}

QFont sectionFont()
{
    return font(TextStyle::subheadline, QFont::DemiBold);
}

} // namespace

void RelatedFilesDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const RelatedFileListModel *>(index.model());
    if (!model)
        return QStyledItemDelegate::paint(painter, option, index);

    switch (typeOf(index)) {
    case RowType::sectionHeader: {
        painter->save();
        painter->setFont(sectionFont());
        painter->setPen(RowMetrics::secondaryColor(option));
        const QRect text = option.rect.adjusted(RowMetrics::listRowInset, sectionTopPadding, -RowMetrics::listRowInset,
                                                -sectionBottomPadding);
        painter->drawText(
            text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            QFontMetrics(sectionFont()).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->restore();
        return;
    }
    case RowType::emptyFiles: {
        painter->save();
        painter->setFont(font(TextStyle::callout));
        painter->setPen(RowMetrics::secondaryColor(option));
        const QRect text = RowMetrics::contentRect(option.rect);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, index.data().toString());
        painter->restore();
        return;
    }
    case RowType::appBundle:
        if (const std::optional<AppBundleRow> bundle = model->appBundle())
            bundle->paint(painter, option);
        return;
    case RowType::file:
        break;
    }

    if (const RelatedFile *file = model->file(index))
        RelatedFileRow(*file).paint(painter, option);
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange))
        paintFocus(painter, option);
}

void RelatedFilesDelegate::paintFocus(QPainter *painter, const QStyleOptionViewItem &option)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(accentColor(option.palette), focusLineWidth));
    painter->setBrush(Qt::NoBrush);
    const qreal inset = focusLineWidth / 2.0 + 1;
    painter->drawRoundedRect(QRectF(option.rect).adjusted(inset, inset, -inset, -inset), focusRadius, focusRadius);
    painter->restore();
}

QSize RelatedFilesDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    switch (typeOf(index)) {
    case RowType::sectionHeader:
        return {RowMetrics::listRowInset * 2 + 80,
                QFontMetrics(sectionFont()).height() + sectionTopPadding + sectionBottomPadding};
    case RowType::emptyFiles:
        return {RowMetrics::listRowInset * 2 + 80,
                QFontMetrics(font(TextStyle::callout)).height() + 2 * RowMetrics::verticalPadding + 8};
    case RowType::appBundle:
        return AppBundleRow::sizeHint();
    case RowType::file:
        return RelatedFileRow::sizeHint();
    }
    return QStyledItemDelegate::sizeHint(option, index);
}

bool RelatedFilesDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (!(index.flags() & Qt::ItemIsUserCheckable) || !index.data(Qt::CheckStateRole).isValid())
        return false;
    const auto toggle = [&] {
        const bool checked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    };
    // A click anywhere on the row toggles, as a click on a check box's label does.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Swallowed, so that a double click counts as two clicks, never as an extra one.
        return mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
            return false;
        return toggle();
    }
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Space && key->key() != Qt::Key_Select)
            return false;
        return toggle();
    }
    default:
        return false;
    }
}

} // namespace kestrune
