#pragma once

#include <QString>

namespace kestrune::PathNames {

// The text after the last "." of a name, when the name has a dot after its first character.
QString pathExtension(const QString &name);
// The name without its extension and that dot; the name itself when it has no extension.
QString deletingPathExtension(const QString &name);

} // namespace kestrune::PathNames
