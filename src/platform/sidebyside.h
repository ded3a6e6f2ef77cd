#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <QtGlobal>

namespace kestrune::platform {

// Runs work(i) once for every i in [0, count), spread over up to `maxThreads` threads, this one
// among them, and returns when all are done. For independent work on separate items that blocks
// on files (reading Info.plists): a few hundred microseconds each, so small counts stay on this
// thread. `work` must not throw and must not touch shared state without its own guard.
template<typename Work> void forEachSideBySide(qsizetype count, const Work &work, int maxThreads = 8)
{
    constexpr qsizetype itemsPerThread = 32;
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    const int threads = int(std::clamp<qsizetype>(count / itemsPerThread, 1, std::min(cores, maxThreads)));
    std::atomic<qsizetype> next {0};
    const auto drain = [&next, &work, count] {
        for (qsizetype index = next.fetch_add(1, std::memory_order_relaxed); index < count;
             index = next.fetch_add(1, std::memory_order_relaxed))
            work(index);
    };
    std::vector<std::jthread> helpers;
    helpers.reserve(size_t(threads - 1));
    for (int i = 1; i < threads; ++i)
        helpers.emplace_back(drain);
    drain();
    // The helpers join as they go out of scope: every result is written before this returns.
}

} // namespace kestrune::platform
