/*
 * Builds a tree below one base folder with direct POSIX calls. File-making methods get a
 * descriptor from createFile(), which first makes the missing parent folders, then fill it and
 * hand it to finishFile(). The first failure is kept in m_error, and that text doubles as the stop
 * flag which the making methods test before touching the disk. A file that fails halfway is closed
 * but stays on disk.
 */
#include "treewriter.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

using namespace Qt::StringLiterals;

namespace kestrune::samplemac {

namespace {

// Loops because pwrite() may take only part of the data. On false, errno still holds the cause,
// which callers save before they close the descriptor.
bool writeAll(int fd, const char *data, qint64 size, off_t offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size_t(size), offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

// "/a/b" gives "/a"; "/a" gives "/", since its only slash is at index 0.
QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

} // namespace

TreeWriter::TreeWriter(QString base) : m_base(std::move(base))
{
    // The base counts as already made, which ends the recursion in ensureFolder(). It must
    // therefore exist before the first write, as nothing here creates it.
    m_folders.insert(QFile::encodeName(m_base));
}

QString TreeWriter::absolutePath(const QString &relative) const
{
    return relative.isEmpty() ? m_base : m_base + u'/' + relative;
}

// Takes the error as a number because errno may change before the message is built. Always returns
// false, so callers can return its result directly.
bool TreeWriter::fail(const QString &relative, int error)
{
    if (m_error.isEmpty())
        m_error = u"could not write %1: %2"_s.arg(absolutePath(relative), QString::fromLocal8Bit(std::strerror(error)));
    return false;
}

// An empty message would not stop the writer, since failed() only tests whether the text is empty.
void TreeWriter::reportFailure(const QString &message)
{
    if (m_error.isEmpty())
        m_error = message;
}

// Recurses up to the nearest folder in m_folders, then makes the missing ones on the way back, so
// each is checked on disk only once.
bool TreeWriter::ensureFolder(const QByteArray &absolute)
{
    if (m_folders.contains(absolute))
        return true;
    if (!ensureFolder(parentOf(absolute)))
        return false;
    if (::mkdir(absolute.constData(), 0755) != 0) {
        struct stat status
        { };
        // An existing folder is fine; anything else there (a file, a link) is not written through.
        if (errno != EEXIST || ::lstat(absolute.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            if (m_error.isEmpty())
                m_error = u"could not make the folder %1: %2"_s.arg(QFile::decodeName(absolute),
                                                                    QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    m_folders.insert(absolute);
    return true;
}

bool TreeWriter::makeFolder(const QString &relative)
{
    if (failed())
        return false;
    return ensureFolder(QFile::encodeName(absolutePath(relative)));
}

// The caller owns the returned descriptor and must close it; -1 means the error is already
// recorded.
int TreeWriter::createFile(const QString &relative, bool executable)
{
    if (failed())
        return -1;
    const QByteArray path = QFile::encodeName(absolutePath(relative));
    if (!ensureFolder(parentOf(path)))
        return -1;
    const int fd
        = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, executable ? 0755 : 0644);
    if (fd < 0)
        fail(relative, errno);
    return fd;
}

bool TreeWriter::finishFile(int fd, const QString &relative)
{
    // Some file systems report a delayed write error only on close, so a file counts only once
    // this succeeds.
    if (::close(fd) != 0)
        return fail(relative, errno);
    ++m_files;
    return true;
}

bool TreeWriter::writeFile(const QString &relative, const QByteArray &content, bool executable)
{
    const int fd = createFile(relative, executable);
    if (fd < 0)
        return false;
    if (!writeAll(fd, content.constData(), content.size(), 0)) {
        const int error = errno;
        ::close(fd);
        return fail(relative, error);
    }
    return finishFile(fd, relative);
}

bool TreeWriter::writeAllocatedFile(const QString &relative, qint64 bytes, const QByteArray &head)
{
    // The cap never cuts into the head: with a cap of 4096, a 10-byte head and 9000 bytes asked
    // for, the file gets 4096 bytes; a 5000-byte head would give 5000.
    if (m_maxFileBytes > 0)
        bytes = qMin(bytes, qMax<qint64>(m_maxFileBytes, head.size()));
    const int fd = createFile(relative, false);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, head.constData(), head.size(), 0);
    // Mode 0 also extends the file's length and leaves the head intact.
    if (ok && bytes > head.size() && ::fallocate(fd, 0, 0, off_t(bytes)) != 0) {
        // File systems without preallocation get the blocks written instead: slower, same result.
        ok = errno == EOPNOTSUPP || errno == ENOSYS;
        const QByteArray zeros(1 << 20, '\0');
        for (qint64 offset = head.size(); ok && offset < bytes; offset += zeros.size())
            ok = writeAll(fd, zeros.constData(), qMin<qint64>(zeros.size(), bytes - offset), off_t(offset));
    }
    if (!ok) {
        const int error = errno;
        ::close(fd);
        return fail(relative, error);
    }
    return finishFile(fd, relative);
}

bool TreeWriter::writeSparseFile(const QString &relative, qint64 apparentBytes, const QList<QByteArray> &chunks)
{
    if (m_maxFileBytes > 0) {
        qint64 chunkBytes = 0;
        for (const QByteArray &chunk : chunks)
            chunkBytes += chunk.size();
        apparentBytes = qMin(apparentBytes, qMax(m_maxFileBytes, chunkBytes));
    }
    const int fd = createFile(relative, false);
    if (fd < 0)
        return false;
    // Sets the full length first, leaving a hole that reads as zeros wherever no chunk lands.
    bool ok = ::ftruncate(fd, off_t(apparentBytes)) == 0;
    const qint64 stride = chunks.isEmpty() ? 0 : apparentBytes / chunks.size();
    for (qsizetype i = 0; ok && i < chunks.size(); ++i) {
        // Pulls a late chunk back so that it ends within the file: with 1000 bytes and three
        // chunks the stride is 333, and a 400-byte last chunk goes to 600, not 666.
        const qint64 offset = qMin(i * stride, apparentBytes - chunks[i].size());
        ok = writeAll(fd, chunks[i].constData(), chunks[i].size(), off_t(offset));
    }
    if (!ok) {
        const int error = errno;
        ::close(fd);
        return fail(relative, error);
    }
    return finishFile(fd, relative);
}

// Holds the whole source in memory, and the size cap does not apply.
bool TreeWriter::copyFile(const QString &relative, const QString &source, bool executable)
{
    if (failed())
        return false;
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        m_error = u"could not read %1: %2"_s.arg(source, input.errorString());
        return false;
    }
    return writeFile(relative, input.readAll(), executable);
}

bool TreeWriter::makeSymlink(const QString &relative, const QString &target)
{
    if (failed())
        return false;
    const QByteArray path = QFile::encodeName(absolutePath(relative));
    if (!ensureFolder(parentOf(path)))
        return false;
    // The target is stored as given, without checking that it exists. Links are not added to
    // m_files.
    if (::symlink(QFile::encodeName(target).constData(), path.constData()) != 0)
        return fail(relative, errno);
    return true;
}

bool TreeWriter::exists(const QString &relative) const
{
    struct stat status
    { };
    // lstat() looks at the entry itself, so a link with a missing target still counts as existing.
    return ::lstat(QFile::encodeName(absolutePath(relative)).constData(), &status) == 0;
}

} // namespace kestrune::samplemac
