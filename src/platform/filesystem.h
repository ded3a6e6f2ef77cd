#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

namespace kestrune::platform {

enum class EntryType { directory, regularFile, symbolicLink, other, unknown };

struct DirectoryEntry
{
    QString name;
    QString path;
    // As the listing reports it, without following links; unknown where the file system is silent.
    EntryType type = EntryType::unknown;
};

// The immediate entries of a folder in the order the system lists them, or nothing when the folder
// cannot be listed. Hidden entries (names starting with ".") are left out unless asked for. Names
// that are not valid UTF-8 are always left out: no path text could address them faithfully.
std::optional<QList<DirectoryEntry>> listDirectory(const QString &folder, bool includeHidden = false);

// Whether the item itself (a link is not followed) is a folder; nothing when its status cannot be read.
std::optional<bool> isDirectory(const QString &path);

// 0 when the status of the item can be read, otherwise the errno of the failed status call.
int statusError(const QString &path, bool followLinks);

// The owner's user id, following links; nothing when the status cannot be read.
std::optional<unsigned> ownerId(const QString &path);

// The whole content of a regular file of at most `maxBytes` bytes. FIFOs, sockets and devices are
// never opened for reading, so nothing blocks; anything else that fails gives nothing.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes);

// The bytes of a symbolic link's target; nothing when it is not a readable link, or when the target
// is empty or too long to have been read whole.
std::optional<QByteArray> linkTargetBytes(const QByteArray &link);
// The target of a symbolic link, or nothing when the item is not a readable link.
std::optional<QString> symbolicLinkTarget(const QString &path);

// Resolves links in every component and removes "." and ".." parts; a missing tail is kept as
// written (standardised) so that a vanished item still compares by its intended location.
QString resolvedPath(const QString &path);

// The absolute location the kernel gives an open descriptor; nothing when it has none (a deleted
// folder, a descriptor outside this mount namespace).
std::optional<QString> descriptorPath(int fd);

// Where `path` is when no link leads anywhere but the platform root and the home folder, which may
// themselves be reached through links: those two are resolved, the rest is taken as written.
QString locationAsNamed(const QString &path);

// Whether the folder really is where its path says (see locationAsNamed): false when a link
// on the way leads elsewhere, or when the folder cannot be opened.
bool isReachedAsNamed(const QString &folder);
// The same for a folder already open: compares what the kernel says the descriptor is.
bool isReachedAsNamed(int folderFd, const QString &folder);

} // namespace kestrune::platform
