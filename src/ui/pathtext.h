#pragma once

#include <QString>

class QFontMetrics;

namespace kestrune {

// Paths as the user reads them: inside the home folder as "~/…", inside the platform root as
// "/…" (the folder that stands for the Mac's "/" is not part of what the user needs to read), any
// other path as it is.
namespace PathText {

QString shown(const QString &path);
// Relative to the given folders; `rootPath` "/" leaves other paths alone.
QString shown(const QString &path, const QString &homePath, const QString &rootPath);

// `text` in `width` pixels: the folders at the front give way first, whole ones, behind an
// ellipsis ("…/Caches/com.example.app"), so that the item's own name stays whole; only a name
// that does not fit alone loses its middle.
QString elided(const QString &text, const QFontMetrics &metrics, int width);

// `text` with a line-break opportunity after every slash, for labels that wrap a path at its
// slashes instead of inside a name. For showing only: the breaks are invisible characters.
QString wrappable(const QString &text);

} // namespace PathText

} // namespace kestrune
