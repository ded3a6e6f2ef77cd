#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kestrune::cli {

// kestrune-cli uninstall BUNDLE [--dry-run] [--yes] [--quit] [--json]: moves the bundle and its
// ticked related items to the Trash exactly as the detail screen's model does, after asking on a
// terminal; refuses while the application runs unless --quit.
QCoro::Task<int> runUninstallCommand(const QStringList &arguments);

} // namespace kestrune::cli
