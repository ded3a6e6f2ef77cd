#pragma once

#include <QString>

namespace kestrune::platform {

// Whether the current user's home Trash holds an item that came from `originalPath`, as its
// records in "info" tell. Reads only the records; never throws.
bool isInHomeTrash(const QString &originalPath);

} // namespace kestrune::platform
