#pragma once

#include <functional>

class QWidget;

namespace kestrune {

// Builds the content of the leftovers sheet; the screen calls `onClose` to close the sheet.
using OrphansScreenFactory = std::function<QWidget *(std::function<void()> onClose)>;

// The leftovers screen the program shows in that sheet.
QWidget *makeOrphansScreen(std::function<void()> onClose);

} // namespace kestrune
