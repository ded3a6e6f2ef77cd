#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kestrune::cli {

// kestrune-cli size PATH... [--json]: the allocated size of each path, in the order given. A path
// that does not exist measures 0, as everywhere in Kestrune.
QCoro::Task<int> runSizeCommand(const QStringList &arguments);

} // namespace kestrune::cli
