#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace kestrune {

// Runs workspace lookups on threads of the lookup pool. The leftovers search asks for one name after
// another, microseconds apart, so a worker that has answered waits a moment for the next question
// instead of handing its thread back: a burst of lookups then costs no thread wake-up per name. A
// question that finds no waiting worker gets a new one, so a lookup that never returns holds up
// nothing but itself.
class LookupQueue final
{
public:
    // How long a worker first watches for the next question without sleeping, then at most how long
    // it sleeps waiting for one before it leaves.
    static constexpr std::chrono::microseconds watchTime{50};
    static constexpr std::chrono::milliseconds lingerTime{20};

    static LookupQueue &shared();

    // `ask` may take any time, or never return; `answer`, which tells the waiting side, is quick.
    // The worker is ready for the next question before it answers, so that a caller who asks again
    // at once finds it waiting.
    void start(std::function<void()> ask, std::function<void()> answer);

    // Watches for `ready` to hold, for at most `limit`: first by spinning, briefly, then by giving
    // the processor away between looks, since the thread that is to make it hold may be waiting for
    // this very processor. Whether it holds.
    static bool watch(const std::function<bool()> &ready, std::chrono::nanoseconds limit);

private:
    struct Question
    {
        std::function<void()> ask;
        std::function<void()> answer;
    };

    void serve(Question question);

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<Question> m_pending;
    // How many workers are waiting for a question; each pending question has one or a new worker.
    int m_waiting = 0;
    // m_pending.size(), readable without the lock by a watching worker.
    std::atomic<int> m_pendingCount{0};
};

} // namespace kestrune
