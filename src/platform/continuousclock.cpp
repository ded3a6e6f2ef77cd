#include "platform/continuousclock.h"

#include <ctime>

namespace kestrune::platform {

ContinuousClock::time_point ContinuousClock::now() noexcept
{
    // CLOCK_BOOTTIME is CLOCK_MONOTONIC plus the time spent suspended.
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

} // namespace kestrune::platform
