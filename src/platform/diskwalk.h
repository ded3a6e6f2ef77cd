#pragma once

#include <QString>

namespace kestrune::platform {

// The allocated bytes (st_blocks × 512) of an item, or of every item below a folder that is not a
// folder itself. Links are measured as themselves and never followed; hidden items (names
// starting with ".") are neither counted nor entered; what cannot be read counts as nothing; a
// missing path measures 0. The root folder and its sub-folders add none of their own allocation.
// Names are walked as bytes, so items whose names are not valid UTF-8 still count.
qint64 allocatedTreeSize(const QString &path);

} // namespace kestrune::platform
