#pragma once

#include <QPixmap>
#include <QString>

class QWidget;

namespace kestrune::test {

// Writes the picture as <build>/screenshots/<name>.png, for people to look at; false when there
// is nothing drawn or it cannot be written.
bool saveScreenshot(const QPixmap &picture, const QString &name);

// A window with a sheet or alert on it, placed as a window manager would: centred across, its top
// at 1/`topDivisor` of the height left free, over a dimmed window with a shadow-like frame.
QPixmap windowWithSheet(QWidget &window, QWidget &sheet, int topDivisor);

} // namespace kestrune::test
