#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kestrune::DiskUsage {

// The allocated bytes of a file, or of every visible file under a folder; links are measured as
// themselves, hidden items are neither counted nor entered, unreadable items count as nothing.
// Blocks the calling thread for the whole walk; a large tree is walked on the idle cores too.
qint64 allocatedSize(const QString &path);

// allocatedSize of each path, in the order given, measured side by side on the idle cores, so
// that one large tree does not hold up the others. Blocks the calling thread until all are done.
QList<qint64> allocatedSizes(const QStringList &paths);

// The same measurement on the utility pool, handed back to the awaiting caller.
QCoro::Task<qint64> allocatedSizeInBackground(const QString &path);

} // namespace kestrune::DiskUsage
