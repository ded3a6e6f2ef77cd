/*
 * Gives removal screens their common look: button text in a warning red, faint divider lines and
 * plain lists. The functions keep no state between calls; each applies its settings once to the
 * widget it is given or creates.
 */
#include "ui/removalstyle.h"

#include "ui/textstyles.h"

#include <QFrame>
#include <QListView>
#include <QPushButton>

namespace kestrune::RemovalStyle {

QColor destructiveColor()
{
    return QColor(255, 59, 48);
}

void makeDestructive(QPushButton *button)
{
    QPalette palette = button->palette();
    // Legible on the button's face, which the style shades a little darker towards its edge.
    const QColor face = palette.color(QPalette::Active, QPalette::Button).darker(108);
    // Asks for 0.3 above the minimum contrast, a margin for a face that is only estimated by
    // darkening the palette's button colour.
    const QColor ink = legibleColor(destructiveColor(), face, minimumTextContrast + 0.3);
    // The Disabled group is left alone, so a disabled button does not turn red.
    palette.setColor(QPalette::Active, QPalette::ButtonText, ink);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, ink);
    button->setPalette(palette);
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    QColor ink = palette.color(QPalette::WindowText);
    ink.setAlphaF(0.15f);
    palette.setColor(QPalette::WindowText, ink);
    line->setPalette(palette);
    return line;
}

void setUpItemList(QListView *list, QAbstractItemModel *model, QAbstractItemDelegate *delegate)
{
    // The view takes ownership of neither model nor delegate; the caller must keep both alive.
    list->setModel(model);
    list->setItemDelegate(delegate);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::NoFrame);
}

} // namespace kestrune::RemovalStyle
