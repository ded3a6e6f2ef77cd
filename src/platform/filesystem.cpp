/*
 * Answers questions about the file system through direct POSIX calls: what a folder holds, what an
 * item is, what a small file contains and where a path really leads. Paths come in as QString, are
 * encoded for the call and decoded again on the way out. The link checks build on one another:
 * isReachedAsNamed sets descriptorPath, the kernel's view of an open folder, against
 * locationAsNamed, the view its path text gives. Nothing is kept between calls, so an answer
 * describes the moment of the call.
 */
#include "platform/filesystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/locations.h"
#include "platform/posixhandle.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

namespace {

struct DirCloser
{
    void operator()(DIR *dir) const { closedir(dir); }
};

EntryType typeFromDirent(unsigned char type)
{
    switch (type) {
    case DT_DIR:
        return EntryType::directory;
    case DT_REG:
        return EntryType::regularFile;
    case DT_LNK:
        return EntryType::symbolicLink;
    // Kept apart from `other`, so that a caller can tell "not known" from "none of these" and ask
    // for the status itself.
    case DT_UNKNOWN:
        return EntryType::unknown;
    default:
        return EntryType::other;
    }
}

bool isValidUtf8(const char *name, qsizetype length)
{
    return QByteArrayView(name, length).isValidUtf8();
}

} // namespace

std::optional<QList<DirectoryEntry>> listDirectory(const QString &folder, bool includeHidden)
{
    const QByteArray encodedFolder = QFile::encodeName(folder);
    std::unique_ptr<DIR, DirCloser> dir(opendir(encodedFolder.constData()));
    if (!dir)
        return std::nullopt;
    // The root already ends in a slash; adding another would give "//etc" for "/etc".
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    QList<DirectoryEntry> entries;
    while (true) {
        errno = 0;
        const dirent *entry = readdir(dir.get());
        if (entry == nullptr)
            break;
        const char *name = entry->d_name;
        if (name[0] == '.') {
            // "." and ".." go even when hidden entries are wanted, while a name such as "..data"
            // stays. Testing name[1] first keeps name[2] from being read past the end of the name
            // ".".
            if (name[1] == '\0' || (name[1] == '.' && name[2] == '\0') || !includeHidden)
                continue;
        }
        const qsizetype length = qsizetype(strlen(name));
        if (!isValidUtf8(name, length))
            continue;
        const QString decoded = QString::fromUtf8(name, length);
        entries.append(DirectoryEntry {decoded, prefix + decoded, typeFromDirent(entry->d_type)});
    }
    return entries;
}

std::optional<bool> isDirectory(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return S_ISDIR(status.st_mode);
}

int statusError(const QString &path, bool followLinks)
{
    struct stat status = {};
    const QByteArray encoded = QFile::encodeName(path);
    // The two calls differ for a link whose target is missing: following it fails with ENOENT, not
    // following it gives 0.
    const int result = followLinks ? ::stat(encoded.constData(), &status) : ::lstat(encoded.constData(), &status);
    return result == 0 ? 0 : errno;
}

std::optional<unsigned> ownerId(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return unsigned(status.st_uid);
}

std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status = {};
    // Tested before the open because opening a device or FIFO can have effects of its own.
    if (::stat(encoded.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // The check above and the one on the open descriptor close the window in which a regular file
    // could be swapped for a FIFO; O_NONBLOCK keeps even that case from blocking.
    PosixHandle fd(::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        return std::nullopt;
    // Taken from the descriptor, so type and size belong to the very file read below, whatever the
    // path names by now. A size of exactly `maxBytes` still passes.
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maxBytes)
        return std::nullopt;
    QByteArray content;
    content.resize(qsizetype(status.st_size));
    qsizetype filled = 0;
    // A read may return less than asked for, hence the loop. The size seen above is the limit:
    // bytes appended since are not read. If a file of 100 bytes is cut to 60 meanwhile, read()
    // returns 0 at 60 and the content is truncated to that.
    while (filled < content.size()) {
        const ssize_t got = ::read(fd.get(), content.data() + filled, size_t(content.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        filled += got;
    }
    content.truncate(filled);
    return content;
}

std::optional<QByteArray> linkTargetBytes(const QByteArray &link)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    // A target that fills the buffer may have been cut short.
    if (length <= 0 || length >= ssize_t(sizeof buffer))
        return std::nullopt;
    // readlink() writes no terminating NUL, so the length has to be passed along.
    return QByteArray(buffer, length);
}

std::optional<QString> symbolicLinkTarget(const QString &path)
{
    const std::optional<QByteArray> target = linkTargetBytes(QFile::encodeName(path));
    if (!target)
        return std::nullopt;
    return QFile::decodeName(*target);
}

QString resolvedPath(const QString &path)
{
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    char whole[PATH_MAX];
    if (::realpath(QFile::encodeName(absolute).constData(), whole) != nullptr)
        return QFile::decodeName(whole);
    // Resolve the longest existing leading part, then append the rest as written.
    QString head = QDir::cleanPath(absolute);
    QString tail;
    // Moves one component at a time from `head` to `tail` until realpath() accepts the head. With
    // "/tmp/a" a link to "/data" and nothing below it, "/tmp/a/b/c" fails, then "/tmp/a/b" fails
    // with tail "c", then "/tmp/a" resolves with tail "b/c", which gives "/data/b/c".
    while (!head.isEmpty() && head != u"/"_s) {
        char buffer[PATH_MAX];
        if (::realpath(QFile::encodeName(head).constData(), buffer) != nullptr) {
            const QString resolvedHead = QFile::decodeName(buffer);
            return QDir::cleanPath(tail.isEmpty() ? resolvedHead : resolvedHead + u'/' + tail);
        }
        const qsizetype slash = head.lastIndexOf(u'/');
        const QString component = head.mid(slash + 1);
        tail = tail.isEmpty() ? component : component + u'/' + tail;
        // For "/a" the last slash is at 0 and the left part would be empty, so the head becomes
        // "/", which ends the loop.
        head = slash <= 0 ? u"/"_s : head.left(slash);
    }
    return QDir::cleanPath(u"/"_s + tail);
}

std::optional<QString> descriptorPath(int fd)
{
    const std::optional<QByteArray> target = linkTargetBytes("/proc/self/fd/" + QByteArray::number(fd));
    // Pipes and sockets have targets such as "pipe:[123]" that are no paths, and the kernel adds "
    // (deleted)" to the path of a removed item.
    if (!target || !target->startsWith('/') || target->endsWith(" (deleted)"))
        return std::nullopt;
    return QFile::decodeName(*target);
}

QString locationAsNamed(const QString &path)
{
    const QString cleaned = QDir::cleanPath(path);
    const Locations &locations = Locations::instance();
    QString anchor;
    // The longest matching folder wins: with root "/srv/mac" and home "/srv/mac/u", the path
    // "/srv/mac/u/x" is anchored at the home folder. A candidate "/" is passed over, as it has no
    // links to resolve.
    for (const QString &candidate : {QDir::cleanPath(locations.homePath()), QDir::cleanPath(locations.rootPath())}) {
        if (candidate == u"/"_s || candidate.isEmpty() || candidate.size() <= anchor.size())
            continue;
        // The added slash keeps "/home/al" from matching "/home/alice".
        if (cleaned == candidate || cleaned.startsWith(candidate + u'/'))
            anchor = candidate;
    }
    if (anchor.isEmpty())
        return cleaned;
    char buffer[PATH_MAX];
    if (::realpath(QFile::encodeName(anchor).constData(), buffer) == nullptr)
        return cleaned;
    // With home "/home/u" leading to "/data/u", "/home/u/x" keeps "/x" after the 7 characters of
    // the anchor and becomes "/data/u/x". Links inside that rest stay unresolved, which is what
    // lets isReachedAsNamed notice them.
    return QDir::cleanPath(QFile::decodeName(buffer) + cleaned.mid(anchor.size()));
}

bool isReachedAsNamed(int folderFd, const QString &folder)
{
    const std::optional<QString> real = descriptorPath(folderFd);
    return real && *real == locationAsNamed(folder);
}

bool isReachedAsNamed(const QString &folder)
{
    // O_PATH needs no read permission on the folder itself, and O_DIRECTORY refuses anything else.
    // A link in the last component is followed, so the comparison sees where it leads.
    const PosixHandle fd(::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return fd.isValid() && isReachedAsNamed(fd.get(), folder);
}

} // namespace kestrune::platform
