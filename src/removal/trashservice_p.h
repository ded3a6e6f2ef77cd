#pragma once

// The steps of TrashService::trashWithAuthorization(), open for tests; not part of the service.

#include "removal/finderdeletescript.h"

#include <optional>

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kestrune::TrashService::detail {

// The workspace recycle of the whole list; the error description, or nothing. Its moves run on the
// user-initiated pool while the UI thread waits without blocking.
QCoro::Task<std::optional<QString>> recycle(QStringList paths);
// The authorised move of the list on the user-initiated pool; its error message (an empty one is
// none), or nothing.
QCoro::Task<std::optional<QString>> moveWithAuthorization(QStringList paths);
// Whether anything is at the location, a symbolic link whose target is gone included.
bool itemExists(const QString &path);

} // namespace kestrune::TrashService::detail
