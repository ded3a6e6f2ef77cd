#include "platform/pools.h"

#include <algorithm>

namespace kestrune::platform {

namespace {

// The background work mostly waits on the disk, so a few more threads than cores keep it moving.
int threadCountForBlockingWork()
{
    return std::max(QThread::idealThreadCount(), 8);
}

QThreadPool *makePool(QThread::Priority priority, int maxThreads)
{
    auto *pool = new QThreadPool;
    pool->setMaxThreadCount(maxThreads);
    pool->setThreadPriority(priority);
    return pool;
}

} // namespace

QThreadPool &userInitiatedPool()
{
    static QThreadPool *pool = makePool(QThread::NormalPriority, threadCountForBlockingWork());
    return *pool;
}

QThreadPool &utilityPool()
{
    static QThreadPool *pool = makePool(QThread::LowPriority, threadCountForBlockingWork());
    return *pool;
}

QThreadPool &lookupPool()
{
    static QThreadPool *pool = makePool(QThread::LowPriority, threadCountForBlockingWork());
    return *pool;
}

QThreadPool &walkerPool()
{
    static QThreadPool *pool = makePool(QThread::NormalPriority, threadCountForBlockingWork());
    return *pool;
}

} // namespace kestrune::platform
