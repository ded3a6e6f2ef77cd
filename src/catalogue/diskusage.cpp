#include "catalogue/diskusage.h"

#include "platform/diskwalk.h"
#include "platform/pools.h"

namespace kestrune::DiskUsage {

qint64 allocatedSize(const QString &path)
{
    return platform::allocatedTreeSize(path);
}

QList<qint64> allocatedSizes(const QStringList &paths)
{
    return platform::allocatedTreeSizes(paths);
}

QCoro::Task<qint64> allocatedSizeInBackground(const QString &path)
{
    // The lambda holds its own copy: the caller's string may be gone before the walk ends. The task
    // is made before it is awaited because g++ 12 destroys a temporary with a destructor twice when
    // it is created inside the co_await expression of a coroutine with reference parameters.
    QCoro::Task<qint64> walk = platform::runOn(platform::utilityPool(), [path] { return allocatedSize(path); });
    const qint64 size = co_await std::move(walk);
    co_return size;
}

} // namespace kestrune::DiskUsage
