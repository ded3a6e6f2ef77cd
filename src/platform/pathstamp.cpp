/*
 * Takes stamps of files and judges how far their times can be relied on. Both judgements use the
 * later of the two times and a margin that depends on how finely the file system appears to keep
 * time.
 */
#include "platform/pathstamp.h"

#include <algorithm>
#include <ctime>

#include <sys/stat.h>

namespace kestrune::platform {

namespace {

qint64 nanosecondsOf(qint64 seconds, qint64 nanoseconds)
{
    return seconds * 1'000'000'000 + nanoseconds;
}

qint64 tickOf(const PathStamp &stamp)
{
    // Two zero nanosecond parts are taken as the sign of whole-second times and widen the margin
    // from 0.1 to 2 seconds.
    const bool wholeSeconds = stamp.modifiedNanoseconds == 0 && stamp.changedNanoseconds == 0;
    return wholeSeconds ? 2'000'000'000 : 100'000'000;
}

} // namespace

qint64 PathStamp::latestChange() const
{
    return std::max(nanosecondsOf(modifiedSeconds, modifiedNanoseconds),
                    nanosecondsOf(changedSeconds, changedNanoseconds));
}

PathStamp stampOf(const QByteArray &encodedPath, bool followLinks)
{
    struct stat status = {};
    const int result
        = followLinks ? ::stat(encodedPath.constData(), &status) : ::lstat(encodedPath.constData(), &status);
    if (result != 0)
        return {};
    return PathStamp {true,
                      quint64(status.st_dev),
                      quint64(status.st_ino),
                      qint64(status.st_mtim.tv_sec),
                      qint64(status.st_mtim.tv_nsec),
                      qint64(status.st_ctim.tv_sec),
                      qint64(status.st_ctim.tv_nsec)};
}

qint64 wallClockNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanosecondsOf(now.tv_sec, now.tv_nsec);
}

bool isTooRecent(const PathStamp &stamp, qint64 lookedAt)
{
    if (!stamp.exists)
        return false;
    const qint64 tick = tickOf(stamp);
    const qint64 latest = stamp.latestChange();
    // For a look at 10.0 s and a margin of 0.1 s, times strictly between 9.9 s and 10.1 s are too
    // recent.
    return latest > lookedAt - tick && latest < lookedAt + tick;
}

bool isUnchangedSince(const PathStamp &stamp, qint64 since)
{
    // With `since` at 10.0 s and the same margin, a change at 9.95 s already counts as possibly
    // later; one at 9.8 s does not.
    return !stamp.exists || stamp.latestChange() < since - tickOf(stamp);
}

} // namespace kestrune::platform
