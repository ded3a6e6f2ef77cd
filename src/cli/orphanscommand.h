#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kestrune::cli {

// kestrune-cli orphans [--json]: the leftovers of applications that are no longer installed, in
// the finder's order (largest first).
QCoro::Task<int> runOrphansCommand(const QStringList &arguments);

} // namespace kestrune::cli
