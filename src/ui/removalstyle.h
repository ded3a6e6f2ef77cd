#pragma once

#include <QColor>

class QFrame;
class QPushButton;
class QWidget;

namespace kestrune {

// Measures and looks shared by the removal screens, their prompts and their rows.
namespace RemovalStyle {

// The platform's standard padding around a block and its standard spacing between siblings.
inline constexpr int defaultPadding = 16;
inline constexpr int defaultSpacing = 8;

// The colour of destructive commands.
QColor destructiveColor();
// A push button that moves things to the Trash: its text in the destructive colour.
void makeDestructive(QPushButton *button);
// A thin horizontal line between the blocks of a screen.
QFrame *divider(QWidget *parent);

} // namespace RemovalStyle

} // namespace kestrune
