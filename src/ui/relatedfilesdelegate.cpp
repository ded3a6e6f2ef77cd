/*
 * Paints, measures and handles input for the rows of a RelatedFileListModel, choosing the
 * treatment by the row type the model reports. Item and bundle rows are handed to their own row
 * classes, built from the model's current data at each paint, while headers, the empty text and
 * the focus ring are drawn here. sizeHint() reserves the paddings that the painting code takes off
 * again, so the two have to change together. Input changes nothing in the delegate itself: it asks
 * the model for a new check state through setData().
 */
#include "ui/relatedfilesdelegate.h"

#include "base/localization.h"
#include "base/textformat.h"
#include "catalogue/sizetext.h"
#include "platform/localeservice.h"
#include "ui/appbundlerow.h"
#include "ui/relatedfilelistmodel.h"
#include "ui/relatedfilerow.h"
#include "ui/rowmetrics.h"
#include "ui/rowpainter.h"
#include "ui/textstyles.h"

#include <optional>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

using RowType = RelatedFileListModel::RowType;

// An index without this role yields 0, which is sectionHeader, so the result means something only
// for rows of a RelatedFileListModel.
RowType typeOf(const QModelIndex &index)
{
    return RowType(index.data(RelatedFileListModel::RowTypeRole).toInt());
}

// Used for both kinds of header, in painting and in sizeHint(), so that the reserved height fits
// the drawn text.
QFont sectionFont()
{
    return font(TextStyle::subheadline, QFont::DemiBold);
}

} // namespace

void RelatedFilesDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const RelatedFileListModel *>(index.model());
    // The cast also fails when a proxy model sits in between, since index.model() is then the
    // proxy; such rows get the standard look.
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
        // The bundle is optional in the model; when there is none the row stays blank.
        if (const std::optional<AppBundleRow> bundle = model->appBundle())
            bundle->paint(painter, option);
        return;
    case RowType::groupHeader:
        paintGroupHeader(painter, option, index);
        // The ring goes around the full row, including the room above the header that
        // paintGroupHeader() leaves free.
        if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange))
            paintFocus(painter, option);
        return;
    case RowType::file:
        break;
    }

    if (const RelatedFile *file = model->file(index))
        RelatedFileRow(*file).paint(painter, option);
    // Drawn in addition to the focus state of the check box. An unreadable item has no box, so
    // there the ring is the only sign of keyboard focus.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange))
        paintFocus(painter, option);
}

void RelatedFilesDelegate::paintGroupHeader(QPainter *painter, const QStyleOptionViewItem &option,
                                            const QModelIndex &index)
{
    // Room above the header sets the groups apart.
    QStyleOptionViewItem lower = option;
    // setTop() moves the upper edge alone, so the rectangle gets shorter rather than sliding down.
    // Content and check box are both placed from this lower rectangle and stay centred on each
    // other.
    lower.rect.setTop(option.rect.top() + sectionTopPadding);
    const QRect content = RowMetrics::contentRect(lower.rect);
    const QColor ground = RowMetrics::groundColor(option);
    const QColor primary = legibleColor(RowMetrics::primaryColor(option), ground, minimumTextContrast);
    const QColor secondary = legibleColor(RowMetrics::secondaryColor(option), ground, minimumTextContrast);
    painter->save();
    int x = content.left();
    const QVariant state = index.data(Qt::CheckStateRole);
    // A group without a check state gets no box, but x still advances past the column, so its name
    // lines up with the other headers.
    if (state.isValid()) {
        QStyleOptionButton box;
        box.direction = option.direction;
        box.palette = option.palette;
        box.fontMetrics = option.fontMetrics;
        box.rect = RelatedFileRow::checkBoxRect(lower);
        const auto checked = state.value<Qt::CheckState>();
        // State_NoChange is how Qt styles are told to draw the mixed mark, here for a group with
        // only some of its items ticked.
        box.state = QStyle::State_Enabled
            | (checked == Qt::Checked                ? QStyle::State_On
                   : checked == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                     : QStyle::State_Off);
        const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
    }
    x += RowMetrics::markWidth + RowMetrics::spacing;
    const int count = index.data(RelatedFileListModel::GroupCountRole).toInt();
    // Only a count of exactly 1 takes the singular text; 0 goes to the plural with the number
    // filled in.
    const QString countText = count == 1 ? localized(u"orphans.group.count.singular"_s)
                                         : formatText(localized(u"orphans.group.count.plural"_s), {count});
    const QString size = sizeText(index.data(RelatedFileListModel::SizeRole).toLongLong(),
                                  platform::LocaleService::instance().locale());
    // Drawn before the name because its left edge decides how much room the name has.
    const int trailingLeft = RowPainter::paintTrailingLabel(painter, content, countText + u" · "_s + size, secondary);
    const QFont nameFont = sectionFont();
    painter->setFont(nameFont);
    painter->setPen(primary);
    const QRect text(x, content.top(), std::max(0, trailingLeft - RowMetrics::spacing - x), content.height());
    // Cutting in the middle keeps both ends of the name visible, which helps tell apart
    // identifiers that share a beginning.
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideMiddle, text.width()));
    painter->restore();
}

void RelatedFilesDelegate::paintFocus(QPainter *painter, const QStyleOptionViewItem &option)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(accentColor(option.palette), focusLineWidth));
    // Without this the painter's current brush would fill the shape and cover the row drawn
    // beneath it.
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
    case RowType::groupHeader:
        // The taller of text and check box column sets the height. With text 16, mark 20, vertical
        // padding 4 and top padding 10 the row is 20 + 8 + 10 = 38 high.
        return {RelatedFileRow::sizeHint().width(),
                std::max(QFontMetrics(sectionFont()).height(), RowMetrics::markWidth) + 2 * RowMetrics::verticalPadding
                    + sectionTopPadding};
    case RowType::file:
        return RelatedFileRow::sizeHint();
    }
    // Reached only for a value outside the enumeration, as every named type returns above.
    return QStyledItemDelegate::sizeHint(option, index);
}

bool RelatedFilesDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    // Headers without a tick, the bundle, the empty row and unreadable items stop here; false
    // tells the view that the event was not used.
    if (!(index.flags() & Qt::ItemIsUserCheckable) || !index.data(Qt::CheckStateRole).isValid())
        return false;
    const auto toggle = [&] {
        // Only a full tick counts as checked, so a partly ticked group is asked to become fully
        // ticked first, and a click on a full one clears it. The result is the model's own answer
        // on whether it accepted the change.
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
        // The tick changes on release, not on press. No press is remembered, so button and
        // position are tested again here.
        if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
            return false;
        return toggle();
    }
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Other keys are reported as unused, which leaves navigation to the view.
        if (key->key() != Qt::Key_Space && key->key() != Qt::Key_Select)
            return false;
        return toggle();
    }
    default:
        return false;
    }
}

} // namespace kestrune
