#pragma once

#include <QColor>
#include <QMargins>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QFrame;
class QListView;
class QPushButton;
class QWidget;

namespace kestrune {

// Measures and looks shared by the removal screens, their prompts and their rows.
namespace RemovalStyle {

// The platform's standard padding around a block and its standard spacing between siblings.
inline constexpr int defaultPadding = 16;
inline constexpr int defaultSpacing = 8;
// The standard padding on every side: the margins of a screen's header and footer.
inline constexpr QMargins blockMargins {defaultPadding, defaultPadding, defaultPadding, defaultPadding};

// The colour of destructive commands.
QColor destructiveColor();
// A push button that moves things to the Trash: its text in the destructive colour.
void makeDestructive(QPushButton *button);
// A thin horizontal line between the blocks of a screen.
QFrame *divider(QWidget *parent);
// A list of item rows with their own check boxes: no selection and no editing, scrolled by pixel,
// without a horizontal scroll bar or a frame.
void setUpItemList(QListView *list, QAbstractItemModel *model, QAbstractItemDelegate *delegate);

} // namespace RemovalStyle

} // namespace kestrune
