#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kestrune::cli {

// kestrune-cli apps [--no-sizes] [--json]: the catalogue in its order, sizes measured unless
// --no-sizes.
QCoro::Task<int> runAppsCommand(const QStringList &arguments);

} // namespace kestrune::cli
