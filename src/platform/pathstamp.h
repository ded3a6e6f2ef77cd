#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace kestrune::platform {

// What a folder or file looked like at one moment. Adding, removing or renaming an entry changes a
// folder's modification time; a change of rights, or a rename of the item itself, changes its
// status-change time; an item replaced by another has another inode.
struct PathStamp
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    qint64 changedSeconds = 0;
    qint64 changedNanoseconds = 0;

    // The later of the two times, in nanoseconds since the epoch.
    qint64 latestChange() const;

    friend bool operator==(const PathStamp &, const PathStamp &) = default;
};

// Paths are taken encoded: callers that check many stamps again and again should not pay for
// encoding them each time. A missing or unreadable item gives a stamp that does not exist.
PathStamp stampOf(const QByteArray &encodedPath, bool followLinks);

// The wall clock, in nanoseconds since the epoch, as file times count.
qint64 wallClockNanoseconds();

// File times advance in clock ticks (a few milliseconds; whole seconds on some file systems), so a
// change made in the same tick as a look at the item leaves its times as they were. A stamp that
// close to the look cannot vouch for it. A time well in the future (a wrong clock somewhere) can:
// any later change sets an earlier one.
bool isTooRecent(const PathStamp &stamp, qint64 lookedAt);

// Whether nothing has changed the item since `since` (nanoseconds since the epoch), a tick of doubt
// included. A missing item has not changed.
bool isUnchangedSince(const PathStamp &stamp, qint64 since);

} // namespace kestrune::platform
