/*
 * Hands each question to a worker already waiting or to a new pool thread. start() chooses under
 * the mutex by comparing queued questions with waiting workers, while serve() loops on its thread:
 * ask, answer, wait for more. The atomic count only lets a worker look without the lock.
 */
#include "orphans/lookupqueue.h"

#include "platform/pools.h"

#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <QElapsedTimer>

namespace kestrune {

LookupQueue &LookupQueue::shared()
{
    // Never destroyed: a worker still inside a lookup that never returned may touch it at exit.
    static LookupQueue *queue = new LookupQueue;
    return *queue;
}

bool LookupQueue::watch(const std::function<bool()> &ready, std::chrono::nanoseconds limit)
{
    constexpr qint64 spinning = 2'000;
    QElapsedTimer watching;
    watching.start();
    while (!ready()) {
        // Read after `ready`, so a condition that already holds succeeds even with a limit of
        // zero.
        const qint64 elapsed = watching.nsecsElapsed();
        if (elapsed >= limit.count())
            return false;
        if (elapsed < spinning) {
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
        } else {
            std::this_thread::yield();
        }
    }
    return true;
}

void LookupQueue::start(std::function<void()> ask, std::function<void()> answer)
{
    Question question{std::move(ask), std::move(answer)};
    bool needsWorker = false;
    {
        std::lock_guard lock(m_mutex);
        // With two workers waiting and one question queued, 1 >= 2 fails and this one is queued;
        // the next meets 2 >= 2 and gets its own worker.
        if (qsizetype(m_pending.size()) >= m_waiting) {
            needsWorker = true;
        } else {
            m_pending.push_back(std::move(question));
            m_pendingCount.store(int(m_pending.size()), std::memory_order_release);
        }
    }
    if (needsWorker)
        platform::lookupPool().start([this, question = std::move(question)]() mutable { serve(std::move(question)); });
    else
        m_arrived.notify_one();
}

void LookupQueue::serve(Question question)
{
    while (true) {
        question.ask();
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        lock.unlock();
        question.answer();
        // Frees what both functions captured before the wait begins.
        question = {};

        watch([this] { return m_pendingCount.load(std::memory_order_acquire) > 0; }, watchTime);
        lock.lock();
        m_arrived.wait_for(lock, lingerTime, [this] { return !m_pending.empty(); });
        // Lowered under the lock that covers the check below, so start() never counts on a worker
        // about to return.
        --m_waiting;
        if (m_pending.empty())
            return;
        question = std::move(m_pending.front());
        m_pending.pop_front();
        m_pendingCount.store(int(m_pending.size()), std::memory_order_release);
    }
}

} // namespace kestrune
