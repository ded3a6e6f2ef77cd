#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrune::platform {

// `threads` of the walks below: the most threads one call keeps busy, the caller's own included.
// With `spareCores` a walk borrows helpers only while the process has fewer busy walking threads
// than cores, and gives them back as soon as other walks start; 1 walks on the caller's thread alone.
constexpr int spareCores = 0;

// The allocated bytes (st_blocks × 512) of an item, or of every item below a folder that is not a
// folder itself. Links are measured as themselves and never followed; hidden items (names
// starting with ".") are neither counted nor entered; what cannot be read counts as nothing; a
// missing path measures 0. The root folder and its sub-folders add none of their own allocation.
// Hard links count at each of their names, and mounted volumes below the root are entered.
// Names are walked as bytes, so items whose names are not valid UTF-8 still count.
// A large tree is shared out by folders among helper threads; the total does not depend on how.
qint64 allocatedTreeSize(const QString &path, int threads = spareCores);

// allocatedTreeSize of each path, in the order given, measured side by side: the helpers take
// the next path or a folder of one already started, so that one large tree does not hold up the
// others.
QList<qint64> allocatedTreeSizes(const QStringList &paths, int threads = spareCores);

} // namespace kestrune::platform
