/*
 * Reads a bounded regular file into memory and replaces a file's content as a whole, using POSIX
 * descriptors. A replacement goes through a temporary file in the target's folder, which is filled
 * by the retrying write loop, synced, closed and only then renamed over the target. Failures come
 * back as a system error text there, and as an empty optional when a read is refused.
 */
#include "platform/fileio.h"

#include "platform/posixhandle.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

bool writeFully(int fd, const QByteArray &data)
{
    qsizetype written = 0;
    while (written < data.size()) {
        // A write may accept only part of the data, so each pass resumes at the first byte not yet
        // written.
        const ssize_t result = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (result < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += result;
    }
    return true;
}

std::optional<QByteArray> readSmallFile(int folderFd, const QByteArray &name, qint64 maxBytes)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO; the type and size are then checked on the
    // descriptor that is read, not on the name.
    const PosixHandle fd(::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status = {};
    if (!fd.isValid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maxBytes)
        return std::nullopt;
    QByteArray content(qsizetype(status.st_size), '\0');
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t got = ::read(fd.get(), content.data() + done, size_t(content.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    // Drops the zero fill left over when the file shrank after fstat.
    content.truncate(done);
    return content;
}

std::optional<QString> replaceFile(const QString &path, const QByteArray &content)
{
    const QByteArray target = QFile::encodeName(path);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray("/") : target.left(slash);
    const PosixHandle folderFd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.isValid())
        return qt_error_string(errno);
    // Sharing the target's folder keeps the rename within one file system: "/a/b" is written as
    // "/a/.b." plus six generated characters.
    QByteArray temporary = folder + "/." + target.mid(slash + 1) + ".XXXXXX";
    PosixHandle file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.isValid())
        return qt_error_string(errno);
    int result = 0;
    if (!writeFully(file.get(), content) || ::fsync(file.get()) != 0)
        result = errno;
    else
        result = file.close();
    // The old file stays whole until the new one is complete on disk.
    if (result == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        result = errno;
    if (result != 0) {
        // Only the temporary file this call made, never the file it was to replace.
        ::unlink(temporary.constData());
        return qt_error_string(result);
    }
    ::fsync(folderFd.get());
    return std::nullopt;
}

} // namespace kestrune::platform
