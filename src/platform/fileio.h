#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace kestrune::platform {

// Writes all of `data`, going on after interrupted writes; false with errno set on a failure.
bool writeFully(int fd, const QByteArray &data);

// The content of `name` in the open folder when it is a regular file of at most `maxBytes`,
// opened without following a link and without blocking on a FIFO; nothing otherwise.
std::optional<QByteArray> readSmallFile(int folderFd, const QByteArray &name, qint64 maxBytes);

// Replaces the file at `path` with `content` so that a crash leaves either the old file or the
// new one whole: a temporary file in the same folder, synced, renamed over it, the folder synced.
// The error text, or nothing on success.
std::optional<QString> replaceFile(const QString &path, const QByteArray &content);

} // namespace kestrune::platform
