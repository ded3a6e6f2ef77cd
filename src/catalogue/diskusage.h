#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrune::DiskUsage {

// The allocated bytes of a file, or of every visible file under a folder; links are measured as
// themselves, hidden items are neither counted nor entered, unreadable items count as nothing.
// Blocks the calling thread for the whole walk.
qint64 allocatedSize(const QString &path);

// The same measurement on the utility pool, handed back to the awaiting caller.
QCoro::Task<qint64> allocatedSizeInBackground(const QString &path);

} // namespace kestrune::DiskUsage
