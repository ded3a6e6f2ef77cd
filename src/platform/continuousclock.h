#pragma once

#include <chrono>

namespace kestrune::platform {

// A monotonic clock that keeps running while the machine sleeps, for deadlines the user waits on.
struct ContinuousClock
{
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ContinuousClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;
};

} // namespace kestrune::platform
