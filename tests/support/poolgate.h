#pragma once

#include <memory>

#include <QSemaphore>
#include <QThreadPool>

namespace kestrune::test {

// Holds every thread of a pool busy, so that work started meanwhile (a folder scan, a search, a
// move) waits until the gate opens: the test can look at a screen while that work is in progress.
class PoolGate final
{
public:
    explicit PoolGate(QThreadPool &pool);
    ~PoolGate() { open(); }
    void open();

private:
    int m_count;
    bool m_opened = false;
    std::shared_ptr<QSemaphore> m_open = std::make_shared<QSemaphore>();
};

} // namespace kestrune::test
