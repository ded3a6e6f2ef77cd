#pragma once

#include <type_traits>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace kestrune::platform {

// Work the user is waiting for: folder scans, searches, moves to the Trash.
QThreadPool &userInitiatedPool();
// Work in the background of the user's attention: size measurements, the leftovers search.
QThreadPool &utilityPool();
// Workspace lookups that may never answer; kept apart so that a hung lookup cannot starve the others.
QThreadPool &lookupPool();

// Runs `work` on `pool` and resumes the awaiting coroutine on its own thread with the result.
// `work` is taken by value so that nothing it refers to belongs to the caller's frame.
// Name the task in a local before awaiting it: g++ 12 destroys a capturing lambda twice when the
// temporary dies inside the co_await expression.
template<typename Work>
auto runOn(QThreadPool &pool, Work work) -> QCoro::Task<std::invoke_result_t<Work &>>
{
    using Result = std::invoke_result_t<Work &>;
    QFuture<Result> future = QtConcurrent::run(&pool, std::move(work));
    if constexpr (std::is_void_v<Result>) {
        co_await future;
    } else {
        Result result = co_await future;
        co_return result;
    }
}

} // namespace kestrune::platform
