#pragma once

#include <optional>

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace kestrune {

// Points the icon theme at the freedesktop icons; offscreen, Qt would only look in ":/icons".
void initializeIconTheme();

// The picture for one of the interface's named symbols ("folder", "lock.shield", ...), taken from
// the installed icon theme; a drawn stand-in where the theme has nothing, never a blank.
QIcon symbolIcon(const QString &symbolName);

// The symbol drawn at `size` points for the device pixel ratio, tinted when a colour is given.
QPixmap symbolPixmap(const QString &symbolName, int size, qreal devicePixelRatio,
                     std::optional<QColor> tint = std::nullopt);

// Every symbol name the interface uses.
QStringList knownSymbolNames();

} // namespace kestrune
