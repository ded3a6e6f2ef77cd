#pragma once

#include <QString>
#include <QStringList>

namespace kestrune::TrashService::detail {

// `tell application "Finder" to delete {POSIX file "…", …}`, each path with \ and " escaped.
QString finderDeleteScript(const QStringList &paths);

} // namespace kestrune::TrashService::detail
