/*
 * Parks one blocking task per pool thread; the constructor returns once all have started.
 */
#include "support/poolgate.h"

namespace kestrune::test {

PoolGate::PoolGate(QThreadPool &pool) : m_count(pool.maxThreadCount())
{
    auto entered = std::make_shared<QSemaphore>();
    for (int i = 0; i < m_count; ++i) {
        // The tasks share ownership of both semaphores, so these outlive the gate if needed.
        pool.start([entered, open = m_open] {
            entered->release();
            open->acquire();
        });
    }
    entered->acquire(m_count);
}

void PoolGate::open()
{
    if (m_opened)
        return;
    m_opened = true;
    m_open->release(m_count);
}

} // namespace kestrune::test
