#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kestrune::cli {

// kestrune-cli history [--json]: the recorded removals, oldest first, with each item's state.
QCoro::Task<int> runHistoryCommand(const QStringList &arguments);

// kestrune-cli restore ID [--json]: puts every item of one removal back; 0 when all came back, 1
// when some were skipped, 2 for an unknown id.
QCoro::Task<int> runRestoreCommand(const QStringList &arguments);

} // namespace kestrune::cli
