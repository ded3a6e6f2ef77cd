#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kestrune::cli {

// kestrune-cli related BUNDLE [--json]: what the finder reports for the application, in its order.
QCoro::Task<int> runRelatedCommand(const QStringList &arguments);

} // namespace kestrune::cli
