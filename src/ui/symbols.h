#pragma once

#include <optional>

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace kestrune {

// Points the icon theme at the freedesktop icons; offscreen, Qt would only look in ":/icons".
void initializeIconTheme();

// The picture for one of the interface's named symbols ("folder", "lock.shield", ...), taken from
// the installed icon theme (a badge from the theme is added where the symbol carries one); the
// symbol's stand-in picture where the theme has nothing, never a blank.
QIcon symbolIcon(const QString &symbolName);
// The same picture in one colour (the theme's symbolic icons are drawn in a fixed dark grey).
QIcon symbolIcon(const QString &symbolName, const QColor &tint);

// The symbol drawn at `size` points for the device pixel ratio, tinted when a colour is given.
QPixmap symbolPixmap(const QString &symbolName, int size, qreal devicePixelRatio,
                     std::optional<QColor> tint = std::nullopt);

// Every symbol name the interface uses.
QStringList knownSymbolNames();

// The SVG resource of the symbol's stand-in picture; a generic one for a name that is not known.
QString symbolStandInFile(const QString &symbolName);

// The theme icon names that make up the symbol (the picture, then its badge, if any), or nothing
// when the installed theme lacks one of them and the stand-in is used instead.
std::optional<QStringList> symbolThemeSource(const QString &symbolName);

} // namespace kestrune
