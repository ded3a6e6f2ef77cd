#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include <QFuture>
#include <QFutureInterface>
#include <QRunnable>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace kestrune::platform {

// Work the user is waiting for: folder scans, searches, moves to the Trash.
QThreadPool &userInitiatedPool();
// Work in the background of the user's attention: size measurements, the leftovers search.
QThreadPool &utilityPool();
// Workspace lookups that may never answer; kept apart so that a hung lookup cannot starve the others.
QThreadPool &lookupPool();
// Helpers that a disk walk borrows while cores are idle; they only ever wait on the walk itself.
QThreadPool &walkerPool();

// Qt's pools and futures order a task after its start, and its awaiting coroutine after the task,
// through locks inside Qt that ThreadSanitizer cannot see when Qt itself is not instrumented.
// A thread sanitizer build states the same ordering through these; elsewhere they compile to nothing.
inline void handOff([[maybe_unused]] const void *token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void *>(token));
#endif
}

inline void takeOver([[maybe_unused]] const void *token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void *>(token));
#endif
}

namespace detail {

// Stands for the pools' own lock, under which every task is handed to a worker. A fixed address,
// so that a worker takes the start over before it reads anything of the task.
inline char taskStart = 0;

template<typename Result> struct Outcome
{
    std::optional<Result> value;
    template<typename Work> void take(Work &work) { value.emplace(work()); }
};

template<> struct Outcome<void>
{
    template<typename Work> void take(Work &work) { work(); }
};

// What a task carries between the threads: the work, which is used and destroyed on the worker,
// and its result.
template<typename Work, typename Result> struct Handover : Outcome<Result>
{
    std::optional<Work> work;
};

template<typename Work, typename Result> class PoolTask final : public QRunnable
{
public:
    PoolTask(std::shared_ptr<Handover<Work, Result>> handover, QFutureInterface<void> finished)
        : m_handover(std::move(handover)), m_finished(std::move(finished))
    { }

    void run() override
    {
        takeOver(&taskStart);
        try {
            m_handover->take(*m_handover->work);
        } catch (...) {
            m_finished.reportException(std::current_exception());
        }
        m_handover->work.reset();
        handOff(m_handover.get());
        m_handover.reset();
        m_finished.reportFinished();
    }

private:
    std::shared_ptr<Handover<Work, Result>> m_handover;
    QFutureInterface<void> m_finished;
};

} // namespace detail

// Runs `work` on `pool` and resumes the awaiting coroutine on its own thread with the result.
// `work` is taken by value so that nothing it refers to belongs to the caller's frame. The task
// starts at once, so several started before any is awaited run side by side.
// Name the task in a local before awaiting it: g++ 12 destroys a capturing lambda twice when the
// temporary dies inside the co_await expression.
template<typename Work> auto runOn(QThreadPool &pool, Work work) -> QCoro::Task<std::invoke_result_t<Work &>>
{
    using Result = std::invoke_result_t<Work &>;
    // The work and its result pass in a box of their own, so that every touch of them on the
    // worker lies between the two hand-offs.
    auto handover = std::make_shared<detail::Handover<Work, Result>>();
    handover->work.emplace(std::move(work));
    QFutureInterface<void> finished(QFutureInterfaceBase::Started);
    QFuture<void> done = finished.future();
    auto *task = new detail::PoolTask<Work, Result>(handover, std::move(finished));
    handOff(&detail::taskStart);
    pool.start(task);
    co_await done;
    takeOver(handover.get());
    done.waitForFinished(); // rethrows what the work threw
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(*handover->value);
}

} // namespace kestrune::platform
