#include "platform/trash.h"

#include <cerrno>
#include <climits>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

namespace {

class Descriptor final
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    void reset(int fd)
    {
        close();
        m_fd = fd;
    }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // 0, or the errno of a failed close.
    int close()
    {
        if (m_fd < 0)
            return 0;
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// GLib 2.74's g_file_trash() was not used: it ignores a failed write of the record (on a full disk the
// item lands in the Trash with an empty record, so it can never be restored), and it renames over an
// entry of "files" that has no record, destroying what was trashed before.

constexpr int maxNameAttempts = 10000;
// Room in NAME_MAX for a counter (".9999") and ".trashinfo".
constexpr qsizetype maxBaseNameBytes = NAME_MAX - 5 - 10;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? u"/"_s : path.left(slash);
}

QString childOf(const QString &folder, const QString &name)
{
    return folder == u"/"_s ? u'/' + name : folder + u'/' + name;
}

QString displayName(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const QString name = trimmed.section(u'/', -1);
    return name.isEmpty() ? trimmed : name;
}

QString systemError(int error)
{
    return qt_error_string(error);
}

TrashOutcome refused(const QString &path, const QString &reason, bool needsAuthorization = false)
{
    const QString text = u"\u201C%1\u201D couldn\u2019t be moved to the Trash because %2."_s;
    return TrashOutcome{false, text.arg(displayName(path), reason), needsAuthorization};
}

TrashOutcome trashFolderUnusable(const QString &path, const QString &trashFolder, int error)
{
    const QString reason = u"the Trash folder \u201C%1\u201D can\u2019t be used (%2)"_s;
    return refused(path, reason.arg(trashFolder, systemError(error)));
}

// For a failure to reach the item itself.
TrashOutcome itemUnreachable(const QString &path, int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return refused(path, u"it doesn\u2019t exist"_s);
    if (error == EACCES || error == EPERM)
        return refused(path, u"you don\u2019t have permission to access it"_s, true);
    return refused(path, u"it can\u2019t be reached (%1)"_s.arg(systemError(error)));
}

TrashOutcome renameFailed(const QString &path, int error, const QString &trashFolder)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return refused(path, u"you don\u2019t have permission to move it"_s, true);
    case ENOENT:
    case ENOTDIR:
        return refused(path, u"it doesn\u2019t exist"_s);
    case EXDEV:
    {
        const QString reason
            = u"it is on another volume than the Trash folder \u201C%1\u201D, and items are never copied"_s;
        return refused(path, reason.arg(trashFolder));
    }
    case EBUSY:
        return refused(path, u"it is in use as a mount point"_s);
    case EROFS:
        return refused(path, u"its volume is read-only"_s);
    default:
        return refused(path, u"of an error: %1"_s.arg(systemError(error)));
    }
}

// The folder an open descriptor stands for, as the kernel names it.
std::optional<QString> pathOfDescriptor(int fd)
{
    char buffer[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    if (length <= 0 || buffer[0] != '/')
        return std::nullopt;
    const QByteArray target(buffer, length);
    if (target.endsWith(" (deleted)"))
        return std::nullopt;
    return QFile::decodeName(target);
}

std::optional<dev_t> deviceOfNearestExisting(QString path)
{
    while (true) {
        struct stat status {};
        if (::stat(encoded(path).constData(), &status) == 0)
            return status.st_dev;
        if (path == u"/"_s || path.isEmpty())
            return std::nullopt;
        path = parentOf(path);
    }
}

// The top folder of the volume that holds `folder` (a path without links).
QString mountPointOf(const QString &folder, dev_t device)
{
    QString current = folder;
    while (current != u"/"_s) {
        const QString up = parentOf(current);
        struct stat status {};
        if (::stat(encoded(up).constData(), &status) != 0 || status.st_dev != device)
            return current;
        current = up;
    }
    return current;
}

// Creates `path` and its missing parents for the home Trash. As the helper for another user, it
// builds only inside a folder that user owns, and hands each new folder over.
int makeHomeTrashFolders(const QString &path, const TrashOwner &owner, bool adopt)
{
    QStringList missing;
    QString current = path;
    while (true) {
        struct stat status {};
        if (::stat(encoded(current).constData(), &status) == 0) {
            if (!S_ISDIR(status.st_mode))
                return ENOTDIR;
            if (adopt && status.st_uid != uid_t(owner.userId))
                return EPERM;
            break;
        }
        if (errno != ENOENT)
            return errno;
        missing.prepend(current);
        if (current == u"/"_s)
            return ENOENT;
        current = parentOf(current);
    }
    for (const QString &folder : std::as_const(missing)) {
        if (::mkdir(encoded(folder).constData(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (adopt && ::lchown(encoded(folder).constData(), uid_t(owner.userId), gid_t(-1)) != 0)
            return errno;
    }
    return 0;
}

// "$topdir/.Trash/$uid" or "$topdir/.Trash-$uid": a real folder owned by the user, created if missing.
bool isUsableOwnFolder(const QString &path, const TrashOwner &owner, bool adopt)
{
    const QByteArray name = encoded(path);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0) {
        if (errno != ENOENT)
            return false;
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (adopt && ::lchown(name.constData(), uid_t(owner.userId), gid_t(-1)) != 0)
            return false;
        if (::lstat(name.constData(), &status) != 0)
            return false;
    }
    return S_ISDIR(status.st_mode) && status.st_uid == uid_t(owner.userId);
}

std::optional<QString> volumeTrashFolder(const QString &topdir, const TrashOwner &owner, bool adopt)
{
    const QString base = topdir == u"/"_s ? QString() : topdir;
    const QString shared = base + u"/.Trash"_s;
    struct stat status {};
    // A shared Trash counts only when the administrator made it a sticky folder (not a link).
    if (::lstat(encoded(shared).constData(), &status) == 0 && S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX)) {
        const QString own = shared + u'/' + QString::number(owner.userId);
        if (isUsableOwnFolder(own, owner, adopt))
            return own;
    }
    const QString own = base + u"/.Trash-"_s + QString::number(owner.userId);
    if (isUsableOwnFolder(own, owner, adopt))
        return own;
    return std::nullopt;
}

// "info" or "files" inside an open Trash folder, created when missing.
int openSubfolder(int trashFd, const char *name, const TrashOwner &owner, bool adopt, Descriptor &result)
{
    if (::mkdirat(trashFd, name, 0700) == 0) {
        if (adopt && ::fchownat(trashFd, name, uid_t(owner.userId), gid_t(-1), AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
    } else if (errno != EEXIST) {
        return errno;
    }
    Descriptor fd(::openat(trashFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid())
        return errno;
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return errno;
    if (adopt && status.st_uid != uid_t(owner.userId))
        return EPERM;
    result.reset(fd.release());
    return 0;
}

QByteArray baseTrashName(const QByteArray &name)
{
    if (name.size() <= maxBaseNameBytes)
        return name;
    qsizetype cut = maxBaseNameBytes;
    // Never split a UTF-8 sequence: back up over continuation bytes.
    while (cut > 0 && (uchar(name.at(cut)) & 0xC0) == 0x80)
        --cut;
    return name.left(cut);
}

// "name", then "name.2", "Some.2.app", ...: the counter goes before the first extension.
QByteArray candidateName(const QByteArray &base, int attempt)
{
    if (attempt == 1)
        return base;
    const QByteArray counter = '.' + QByteArray::number(attempt);
    const qsizetype dot = base.indexOf('.', 1);
    if (dot < 0)
        return base + counter;
    return base.left(dot) + counter + base.mid(dot);
}

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype written = 0;
    while (written < data.size()) {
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

int renameWithoutReplacing(int fromFd, const QByteArray &from, int toFd, const QByteArray &to)
{
    if (::renameat2(fromFd, from.constData(), toFd, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    // The file system does not know the flag: check, then rename. The record we hold for this
    // name keeps any other Trash user from taking it meanwhile.
    struct stat status {};
    if (::fstatat(toFd, to.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::renameat(fromFd, from.constData(), toFd, to.constData()) == 0 ? 0 : errno;
}

} // namespace

KESTRUNE_PLATFORM_SERVICE_DEFAULT(Trash, FreedesktopTrash)

TrashOwner currentTrashOwner()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!dataHome.startsWith(u'/')) {
        QString home = qEnvironmentVariable("HOME");
        if (!home.startsWith(u'/'))
            home = QDir::homePath();
        dataHome = home + u"/.local/share"_s;
    }
    return TrashOwner{unsigned(::geteuid()), QDir::cleanPath(dataHome)};
}

FreedesktopTrash::FreedesktopTrash(TrashOwner owner) : m_owner(std::move(owner)) {}

TrashOutcome FreedesktopTrash::moveToTrash(const QString &path)
{
    const TrashOwner owner = m_owner ? *m_owner : currentTrashOwner();
    const bool adopt = owner.userId != unsigned(::geteuid());

    if (!path.startsWith(u'/'))
        return refused(path, u"its location is not an absolute path"_s);
    // The system would read such a path only up to the NUL, and so name another item.
    if (path.contains(QChar(u'\0')))
        return refused(path, u"its location holds a NUL character"_s);
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const QString name = trimmed.section(u'/', -1);
    if (name.isEmpty() || name == u"."_s || name == u".."_s)
        return refused(path, u"it is not an item inside a folder"_s);
    const QByteArray nameBytes = encoded(name);

    Descriptor parentFd(::open(encoded(parentOf(trimmed)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd.isValid())
        return itemUnreachable(path, errno);
    struct stat item {};
    if (::fstatat(parentFd.get(), nameBytes.constData(), &item, AT_SYMLINK_NOFOLLOW) != 0)
        return itemUnreachable(path, errno);
    struct stat parent {};
    if (::fstat(parentFd.get(), &parent) != 0)
        return itemUnreachable(path, errno);
    if (S_ISDIR(item.st_mode) && item.st_dev != parent.st_dev)
        return refused(path, u"it is a mounted volume"_s);

    const QString realParent = pathOfDescriptor(parentFd.get()).value_or(QDir::cleanPath(parentOf(trimmed)));
    const QString originalPath = childOf(realParent, name);

    // The home Trash takes what lives on its volume; anything else goes to its own volume's Trash.
    QString trashFolder;
    QString recordedPath = originalPath;
    const bool hasHome = owner.dataHome.startsWith(u'/');
    const QString homeTrash = owner.dataHome + u"/Trash"_s;
    const std::optional<dev_t> homeDevice = hasHome ? deviceOfNearestExisting(homeTrash) : std::nullopt;
    const bool useHome = homeDevice && *homeDevice == item.st_dev;
    if (useHome) {
        if (const int error = makeHomeTrashFolders(homeTrash, owner, adopt); error != 0)
            return trashFolderUnusable(path, homeTrash, error);
        trashFolder = homeTrash;
    } else {
        const QString topdir = mountPointOf(realParent, parent.st_dev);
        const std::optional<QString> volumeTrash = volumeTrashFolder(topdir, owner, adopt);
        if (!volumeTrash)
            return refused(path, u"its volume \u201C%1\u201D has no Trash folder you can use"_s.arg(topdir));
        trashFolder = *volumeTrash;
        recordedPath = topdir == u"/"_s ? originalPath.mid(1) : originalPath.mid(topdir.size() + 1);
    }

    Descriptor trashFd(::open(encoded(trashFolder).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC | (useHome ? 0 : O_NOFOLLOW)));
    if (!trashFd.isValid())
        return trashFolderUnusable(path, trashFolder, errno);
    if (adopt) {
        // Checked again on the open folder: the user could have swapped it since.
        struct stat status {};
        if (::fstat(trashFd.get(), &status) != 0 || status.st_uid != uid_t(owner.userId))
            return trashFolderUnusable(path, trashFolder, EPERM);
    }
    if (S_ISDIR(item.st_mode)) {
        const std::optional<QString> realTrash = pathOfDescriptor(trashFd.get());
        if (realTrash && (*realTrash == originalPath || realTrash->startsWith(originalPath + u'/')))
            return refused(path, u"the Trash folder is inside it"_s);
    }
    Descriptor infoFd;
    Descriptor filesFd;
    if (int error = openSubfolder(trashFd.get(), "info", owner, adopt, infoFd); error != 0)
        return trashFolderUnusable(path, trashFolder, error);
    if (int error = openSubfolder(trashFd.get(), "files", owner, adopt, filesFd); error != 0)
        return trashFolderUnusable(path, trashFolder, error);
    struct stat files {};
    if (::fstat(filesFd.get(), &files) != 0 || files.st_dev != item.st_dev)
        return renameFailed(path, EXDEV, trashFolder);
    // Otherwise a refused rename would read as a refusal to take the item from its folder.
    if (::faccessat(filesFd.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return trashFolderUnusable(path, trashFolder, errno);

    const QByteArray record = "[Trash Info]\nPath=" + encoded(recordedPath).toPercentEncoding("/")
        + "\nDeletionDate=" + QDateTime::currentDateTime().toString(u"yyyy-MM-dd'T'HH:mm:ss"_s).toLatin1() + '\n';
    const QByteArray base = baseTrashName(nameBytes);

    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt) {
        const QByteArray candidate = candidateName(base, attempt);
        const QByteArray infoName = candidate + ".trashinfo";
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        Descriptor info(::openat(infoFd.get(), infoName.constData(), flags, 0600));
        if (!info.isValid()) {
            if (errno == EEXIST)
                continue;
            return refused(path, u"its record in the Trash couldn\u2019t be written (%1)"_s.arg(systemError(errno)));
        }
        const auto discardRecord = [&] {
            info.close();
            ::unlinkat(infoFd.get(), infoName.constData(), 0);
        };
        // An entry without a record (left by a crash or another program) keeps its name.
        struct stat taken {};
        if (::fstatat(filesFd.get(), candidate.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
            discardRecord();
            continue;
        }
        if (errno != ENOENT) {
            const int error = errno;
            discardRecord();
            return trashFolderUnusable(path, trashFolder, error);
        }
        // The record is complete on disk before the item moves, so no item is in the Trash without it.
        int error = 0;
        if (!writeAll(info.get(), record) || ::fdatasync(info.get()) != 0)
            error = errno;
        else if (adopt && ::fchown(info.get(), uid_t(owner.userId), gid_t(-1)) != 0)
            error = errno;
        else
            error = info.close();
        if (error != 0) {
            discardRecord();
            return refused(path, u"its record in the Trash couldn\u2019t be written (%1)"_s.arg(systemError(error)));
        }
        error = renameWithoutReplacing(parentFd.get(), nameBytes, filesFd.get(), candidate);
        if (error == 0)
            return TrashOutcome{true, QString(), false};
        ::unlinkat(infoFd.get(), infoName.constData(), 0);
        if (error == EEXIST || error == ENOTEMPTY)
            continue;
        return renameFailed(path, error, trashFolder);
    }
    return refused(path, u"no free name is left for it in the Trash"_s);
}

} // namespace kestrune::platform
