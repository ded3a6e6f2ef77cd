#include "platform/trash.h"

#include "platform/fileio.h"
#include "platform/filesystem.h"
#include "platform/trash_p.h"
#include "platform/trashjournal_p.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

namespace trashsteps {

namespace {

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

TrashOutcome trashFolderUnusable(const QString &path, const QString &trashFolder, int error)
{
    const QString reason = u"the Trash folder \u201C%1\u201D can\u2019t be used (%2)"_s;
    return refused(path, reason.arg(trashFolder, systemError(error)));
}

TrashOutcome renameRefused(const QString &path, int error, const QString &trashFolder)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return refused(path, u"you don\u2019t have permission to move it"_s, true);
    case ENOENT:
    case ENOTDIR:
        return refused(path, u"it doesn\u2019t exist"_s);
    case EXDEV: {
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

std::optional<dev_t> deviceOfNearestExisting(QString path)
{
    while (true) {
        struct stat status = {};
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
        struct stat status = {};
        if (::stat(encoded(up).constData(), &status) != 0 || status.st_dev != device)
            return current;
        current = up;
    }
    return current;
}

// Creates `path` and its missing parents for the home Trash, with the current user's rights.
int makeHomeTrashFolders(const QString &path)
{
    QStringList missing;
    QString current = path;
    while (true) {
        struct stat status = {};
        if (::stat(encoded(current).constData(), &status) == 0) {
            if (!S_ISDIR(status.st_mode))
                return ENOTDIR;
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
    }
    return 0;
}

// Opens `name` inside `parentFd` as a folder of the user's: created when missing, never through a
// link, and judged by what was opened. `privateOnly` asks for mode 0700 as well, for the user's
// folders in a volume's shared places.
int openOwnFolder(int parentFd, const QByteArray &name, const TrashOwner &owner, dev_t device, bool privateOnly,
                  PosixHandle &result)
{
    if (::mkdirat(parentFd, name.constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    PosixHandle fd(::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid())
        return errno;
    struct stat status = {};
    if (::fstat(fd.get(), &status) != 0)
        return errno;
    if (status.st_uid != uid_t(owner.userId) || status.st_dev != device)
        return EPERM;
    if (privateOnly && (status.st_mode & 07777) != 0700)
        return EPERM;
    result = std::move(fd);
    return 0;
}

// "$topdir/.Trash/$uid" inside a shared Trash that the administrator made (owned by root, sticky,
// not a link), or else "$topdir/.Trash-$uid".
std::optional<QString> openVolumeTrash(int topFd, const QString &topdir, const TrashOwner &owner, dev_t device,
                                       PosixHandle &result)
{
    const QString base = topdir == u"/"_s ? QString() : topdir;
    const QByteArray uid = QByteArray::number(owner.userId);
    PosixHandle shared(::openat(topFd, ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status = {};
    if (shared.isValid() && ::fstat(shared.get(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == 0
        && (status.st_mode & S_ISVTX) && status.st_dev == device) {
        if (openOwnFolder(shared.get(), uid, owner, device, true, result) == 0)
            return base + u"/.Trash/"_s + QString::fromLatin1(uid);
    }
    if (openOwnFolder(topFd, ".Trash-" + uid, owner, device, true, result) == 0)
        return base + u"/.Trash-"_s + QString::fromLatin1(uid);
    return std::nullopt;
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

} // namespace

TrashOutcome refused(const QString &path, const QString &reason, bool needsAuthorization)
{
    const QString text = u"\u201C%1\u201D couldn\u2019t be moved to the Trash because %2."_s;
    return TrashOutcome {false, text.arg(displayName(path), reason), needsAuthorization, {}, {}};
}

TrashOutcome itemUnreachable(const QString &path, int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return refused(path, u"it doesn\u2019t exist"_s);
    if (error == EACCES || error == EPERM)
        return refused(path, u"you don\u2019t have permission to access it"_s, true);
    return refused(path, u"it can\u2019t be reached (%1)"_s.arg(systemError(error)));
}

std::optional<TrashOutcome> inspect(Item &item)
{
    if (::fstatat(item.parent.get(), item.name.constData(), &item.status, AT_SYMLINK_NOFOLLOW) != 0)
        return itemUnreachable(item.path, errno);
    struct stat parent = {};
    if (::fstat(item.parent.get(), &parent) != 0)
        return itemUnreachable(item.path, errno);
    if (S_ISDIR(item.status.st_mode) && item.status.st_dev != parent.st_dev)
        return refused(item.path, u"it is a mounted volume"_s);
    return std::nullopt;
}

std::optional<TrashOutcome> openFolders(const Item &item, const TrashOwner &owner, Folders &folders)
{
    const dev_t device = item.status.st_dev;
    const bool hasHome = owner.dataHome.startsWith(u'/');
    const QString homeTrash = owner.dataHome + u"/Trash"_s;
    const std::optional<dev_t> homeDevice = hasHome ? deviceOfNearestExisting(homeTrash) : std::nullopt;
    // The home Trash takes what lives on its volume; anything else goes to its own volume's Trash.
    if (homeDevice && *homeDevice == device) {
        if (const int error = makeHomeTrashFolders(homeTrash); error != 0)
            return trashFolderUnusable(item.path, homeTrash, error);
        folders.trash.reset(::open(encoded(homeTrash).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folders.trash.isValid())
            return trashFolderUnusable(item.path, homeTrash, errno);
        struct stat status = {};
        if (::fstat(folders.trash.get(), &status) != 0)
            return trashFolderUnusable(item.path, homeTrash, errno);
        if (status.st_uid != uid_t(owner.userId))
            return trashFolderUnusable(item.path, homeTrash, EPERM);
        folders.path = homeTrash;
        folders.topdir.clear();
    } else {
        const QString realParent = descriptorPath(item.parent.get()).value_or(parentOf(item.originalPath));
        const QString topdir = mountPointOf(realParent, device);
        const PosixHandle topFd(::open(encoded(topdir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat top = {};
        if (!topFd.isValid() || ::fstat(topFd.get(), &top) != 0 || top.st_dev != device)
            return refused(item.path, u"its volume \u201C%1\u201D has no Trash folder you can use"_s.arg(topdir));
        const std::optional<QString> volumeTrash = openVolumeTrash(topFd.get(), topdir, owner, device, folders.trash);
        if (!volumeTrash)
            return refused(item.path, u"its volume \u201C%1\u201D has no Trash folder you can use"_s.arg(topdir));
        folders.path = *volumeTrash;
        folders.topdir = topdir;
    }
    const dev_t trashDevice = [&] {
        struct stat status = {};
        return ::fstat(folders.trash.get(), &status) == 0 ? status.st_dev : dev_t(0);
    }();
    if (int error = openOwnFolder(folders.trash.get(), "info", owner, trashDevice, false, folders.info); error != 0)
        return trashFolderUnusable(item.path, folders.path, error);
    if (int error = openOwnFolder(folders.trash.get(), "files", owner, trashDevice, false, folders.files); error != 0)
        return trashFolderUnusable(item.path, folders.path, error);
    folders.device = trashDevice;
    // Otherwise a refused rename would read as a refusal to take the item from its folder.
    if (::faccessat(folders.files.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return trashFolderUnusable(item.path, folders.path, errno);
    return std::nullopt;
}

std::optional<TrashOutcome> checkDestination(const Item &item, const Folders &folders)
{
    if (folders.device != item.status.st_dev)
        return renameRefused(item.path, EXDEV, folders.path);
    if (S_ISDIR(item.status.st_mode)) {
        const std::optional<QString> realTrash = descriptorPath(folders.trash.get());
        if (realTrash && (*realTrash == item.originalPath || realTrash->startsWith(item.originalPath + u'/')))
            return refused(item.path, u"the Trash folder is inside it"_s);
    }
    return std::nullopt;
}

std::optional<TrashOutcome> writeRecord(const Item &item, const Folders &folders, Record &record)
{
    const QString &topdir = folders.topdir;
    const QString recordedPath = topdir.isEmpty() ? item.originalPath
        : topdir == u"/"_s                        ? item.originalPath.mid(1)
                                                  : item.originalPath.mid(topdir.size() + 1);
    const QByteArray content = "[Trash Info]\nPath=" + encoded(recordedPath).toPercentEncoding("/")
        + "\nDeletionDate=" + QDateTime::currentDateTime().toString(u"yyyy-MM-dd'T'HH:mm:ss"_s).toLatin1() + '\n';
    const QByteArray base = baseTrashName(item.name);
    const int infoFd = folders.info.get();
    const int filesFd = folders.files.get();

    while (++record.attempt <= maxNameAttempts) {
        const QByteArray candidate = candidateName(base, record.attempt);
        const QByteArray infoName = candidate + ".trashinfo";
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        PosixHandle info(::openat(infoFd, infoName.constData(), flags, 0600));
        if (!info.isValid()) {
            if (errno == EEXIST)
                continue;
            return recordNotWritten(item.path, errno);
        }
        const auto discard = [&] {
            info.close();
            ::unlinkat(infoFd, infoName.constData(), 0);
        };
        // An entry without a record (left by a crash or another program) keeps its name.
        struct stat taken = {};
        if (::fstatat(filesFd, candidate.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
            discard();
            continue;
        }
        if (errno != ENOENT) {
            const int error = errno;
            discard();
            return trashFolderUnusable(item.path, folders.path, error);
        }
        struct stat written = {};
        if (!writeFully(info.get(), content) || ::fstat(info.get(), &written) != 0) {
            const int error = errno;
            discard();
            return recordNotWritten(item.path, error);
        }
        record.name = candidate;
        record.inode = written.st_ino;
        record.file = std::move(info);
        return std::nullopt;
    }
    return refused(item.path, u"no free name is left for it in the Trash"_s);
}

bool discardRecord(const Folders &folders, Record &record)
{
    record.file.close();
    const QByteArray infoName = record.name + ".trashinfo";
    return ::unlinkat(folders.info.get(), infoName.constData(), 0) == 0 || errno == ENOENT;
}

TrashOutcome recordNotWritten(const QString &path, int error)
{
    return refused(path, u"its record in the Trash couldn\u2019t be written (%1)"_s.arg(systemError(error)));
}

TrashOutcome renameFailed(const Item &item, const Folders &folders, int error)
{
    // "files" may have become unwritable since it was checked: that is no refusal to take the item
    // out of its folder.
    if ((error == EACCES || error == EPERM) && ::faccessat(folders.files.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return trashFolderUnusable(item.path, folders.path, errno);
    return renameRefused(item.path, error, folders.path);
}

TrashOutcome moveInto(const Item &item, const Folders &folders, const Rename &rename)
{
    if (const std::optional<TrashOutcome> refusal = checkDestination(item, folders))
        return *refusal;
    Record record;
    while (true) {
        if (const std::optional<TrashOutcome> refusal = writeRecord(item, folders, record))
            return *refusal;
        // The record, and its name in "info", are on disk before the item moves, so no item is in
        // the Trash without it.
        int error = 0;
        if (::fdatasync(record.file.get()) != 0)
            error = errno;
        else
            error = record.file.close();
        if (error == 0 && ::fsync(folders.info.get()) != 0)
            error = errno;
        if (error != 0) {
            discardRecord(folders, record);
            return recordNotWritten(item.path, error);
        }
        error = rename(item.parent.get(), item.name, folders.files.get(), record.name);
        if (error == 0) {
            // The item's new name survives a crash as well; it has moved whatever this says.
            ::fsync(folders.files.get());
            return TrashOutcome {true, QString(), false, folders.path, QFile::decodeName(record.name)};
        }
        discardRecord(folders, record);
        if (error != EEXIST && error != ENOTEMPTY)
            return renameFailed(item, folders, error);
    }
}

int renameWithoutReplacing(int fromFd, const QByteArray &from, int toFd, const QByteArray &to)
{
    if (::renameat2(fromFd, from.constData(), toFd, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    // The file system does not know the flag: check, then rename. The record we hold for this
    // name keeps any other Trash user from taking it meanwhile.
    struct stat status = {};
    if (::fstatat(toFd, to.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::renameat(fromFd, from.constData(), toFd, to.constData()) == 0 ? 0 : errno;
}

namespace {

std::atomic<BatchHook> g_beforeRenameHook {nullptr};

} // namespace

void setBeforeRenameHook(BatchHook hook)
{
    g_beforeRenameHook.store(hook, std::memory_order_release);
}

} // namespace trashsteps

KESTRUNE_PLATFORM_SERVICE_DEFAULT(Trash, FreedesktopTrash)

QList<TrashOutcome> Trash::moveAllToTrash(const QList<TrashRequest> &requests)
{
    QList<TrashOutcome> outcomes;
    outcomes.reserve(requests.size());
    for (const TrashRequest &request : requests) {
        if (request.beforeMove)
            request.beforeMove();
        outcomes.append(moveToTrash(request.path));
    }
    return outcomes;
}

TrashOwner currentTrashOwner()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!dataHome.startsWith(u'/')) {
        QString home = qEnvironmentVariable("HOME");
        if (!home.startsWith(u'/'))
            home = QDir::homePath();
        dataHome = home + u"/.local/share"_s;
    }
    return TrashOwner {unsigned(::geteuid()), QDir::cleanPath(dataHome)};
}

FreedesktopTrash::FreedesktopTrash(TrashOwner owner) : m_owner(std::move(owner))
{ }

namespace {

using namespace trashsteps;

// Finds the item as the caller named it and checks it may move; a refusal, or nothing.
std::optional<TrashOutcome> locate(const QString &path, Item &item)
{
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

    item.path = path;
    item.name = encoded(name);
    const QString parentPath = parentOf(trimmed);
    item.parent.reset(::open(encoded(parentPath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!item.parent.isValid())
        return itemUnreachable(path, errno);
    // Only the platform root and the home folder may be reached through links: an item whose folder
    // is elsewhere than its path says is not the item that was found and shown.
    if (!isReachedAsNamed(item.parent.get(), parentPath)) {
        const QString reason = u"its folder \u201C%1\u201D is reached through a link that leads elsewhere"_s;
        return refused(path, reason.arg(QDir::cleanPath(parentPath)));
    }
    if (const std::optional<TrashOutcome> refusal = inspect(item))
        return *refusal;
    const QString realParent = descriptorPath(item.parent.get()).value_or(QDir::cleanPath(parentPath));
    item.originalPath = realParent == u"/"_s ? u'/' + name : realParent + u'/' + name;
    return std::nullopt;
}

// The Trash of one volume during a batch.
struct Destination
{
    Folders folders;
    std::unique_ptr<MoveJournal> journal;
    bool renamed = false; // "files" has new entries to make durable
    bool discarded = false; // "info" lost records
    bool recordsLeft = false; // a record of an item that stayed could not be removed
};

// An item whose record is written, waiting for the flush and its rename.
struct Pending
{
    qsizetype index = 0;
    Item item;
    Destination *destination = nullptr;
    Record record;
    bool failed = false;
};

// Makes the records of one Trash durable: their contents first, all started at once so that the
// disk sees them together, then the journal that names them and the names in "info". 0 or the error.
int makeDurable(Destination &destination, std::vector<Pending> &pending)
{
    bool any = false;
    for (Pending &waiting : pending) {
        if (waiting.destination != &destination || waiting.failed)
            continue;
        any = true;
        ::sync_file_range(waiting.record.file.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    if (!any)
        return 0;
    for (Pending &waiting : pending) {
        if (waiting.destination != &destination || waiting.failed)
            continue;
        if (::fdatasync(waiting.record.file.get()) != 0)
            return errno;
        if (const int error = waiting.record.file.close(); error != 0)
            return error;
    }
    // Without a journal a crash would leave these records behind, but never an item without its record.
    if (destination.journal->isValid()) {
        if (const int error = destination.journal->flush(); error != 0)
            return error;
    }
    return ::fsync(destination.folders.info.get()) == 0 ? 0 : errno;
}

// Whether `path` is `moving`, or lies inside one of them.
bool isWithin(QString path, const QSet<QString> &moving)
{
    while (true) {
        if (moving.contains(path))
            return true;
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash <= 0)
            return false;
        path.truncate(slash);
    }
}

// Moves requests from `start` on, at most to `end`: finds and checks each item, writes every
// record, makes them durable once per Trash, then renames the items one by one in list order.
// Stops before an item that is, or lies inside, an item of the run: it is found again once that one
// has moved, as it would be had each item moved alone. Returns where it stopped.
qsizetype moveRun(const QList<TrashRequest> &requests, qsizetype start, qsizetype end, const TrashOwner &owner,
                  std::map<dev_t, Destination> &destinations, QList<TrashOutcome> &outcomes)
{
    std::vector<Pending> pending;
    pending.reserve(size_t(end - start));
    QSet<QString> moving;
    qsizetype stop = end;
    for (qsizetype index = start; index < end; ++index) {
        Pending waiting;
        waiting.index = index;
        if (const std::optional<TrashOutcome> refusal = locate(requests.at(index).path, waiting.item)) {
            outcomes[index] = *refusal;
            continue;
        }
        if (isWithin(waiting.item.originalPath, moving)) {
            stop = index;
            break;
        }
        auto found = destinations.find(waiting.item.status.st_dev);
        if (found == destinations.end()) {
            // Kept once it could be opened; a Trash that could not is tried again for the next item.
            Destination destination;
            if (const std::optional<TrashOutcome> refusal = openFolders(waiting.item, owner, destination.folders)) {
                outcomes[index] = *refusal;
                continue;
            }
            MoveJournal::sweep(destination.folders, owner.userId);
            found = destinations.emplace(waiting.item.status.st_dev, std::move(destination)).first;
        }
        waiting.destination = &found->second;
        const Folders &folders = waiting.destination->folders;
        if (const std::optional<TrashOutcome> refusal = checkDestination(waiting.item, folders)) {
            outcomes[index] = *refusal;
            continue;
        }
        if (const std::optional<TrashOutcome> refusal = writeRecord(waiting.item, folders, waiting.record)) {
            outcomes[index] = *refusal;
            continue;
        }
        Destination &destination = *waiting.destination;
        if (!destination.journal)
            destination.journal = std::make_unique<MoveJournal>(folders.trash.get());
        // Named at once, so that wherever the batch dies from here on, the next opening finds it.
        destination.journal->add(
            {MoveJournal::Entry {waiting.record.inode, waiting.record.name, encoded(waiting.item.originalPath)}});
        moving.insert(waiting.item.originalPath);
        pending.push_back(std::move(waiting));
    }
    if (pending.empty())
        return stop;

    for (auto &[device, destination] : destinations) {
        const int error = makeDurable(destination, pending);
        if (error == 0)
            continue;
        for (Pending &waiting : pending) {
            if (waiting.destination != &destination || waiting.failed)
                continue;
            waiting.failed = true;
            destination.discarded = true;
            if (!discardRecord(destination.folders, waiting.record))
                destination.recordsLeft = true;
            outcomes[waiting.index] = recordNotWritten(waiting.item.path, error);
        }
    }
    const BatchHook hook = g_beforeRenameHook.load(std::memory_order_acquire);
    qsizetype renamed = 0;
    for (Pending &waiting : pending) {
        if (waiting.failed)
            continue;
        if (hook)
            hook(renamed);
        Destination &destination = *waiting.destination;
        const Folders &folders = destination.folders;
        const int error = renameWithoutReplacing(waiting.item.parent.get(), waiting.item.name, folders.files.get(),
                                                 waiting.record.name);
        if (error == 0) {
            ++renamed;
            destination.renamed = true;
            outcomes[waiting.index]
                = TrashOutcome {true, QString(), false, folders.path, QFile::decodeName(waiting.record.name)};
            continue;
        }
        destination.discarded = true;
        if (!discardRecord(folders, waiting.record))
            destination.recordsLeft = true;
        if (error == EEXIST || error == ENOTEMPTY) {
            // Something took the name since it was checked: this item alone goes the single way.
            outcomes[waiting.index] = moveInto(waiting.item, folders, renameWithoutReplacing);
            continue;
        }
        outcomes[waiting.index] = renameFailed(waiting.item, folders, error);
    }
    return stop;
}

} // namespace

TrashOutcome FreedesktopTrash::moveToTrash(const QString &path)
{
    const TrashOwner owner = m_owner ? *m_owner : currentTrashOwner();
    Item item;
    if (const std::optional<TrashOutcome> refusal = locate(path, item))
        return *refusal;
    Folders folders;
    if (const std::optional<TrashOutcome> refusal = openFolders(item, owner, folders))
        return *refusal;
    MoveJournal::sweep(folders, owner.userId);
    return moveInto(item, folders, renameWithoutReplacing);
}

QList<TrashOutcome> FreedesktopTrash::moveAllToTrash(const QList<TrashRequest> &requests)
{
    const TrashOwner owner = m_owner ? *m_owner : currentTrashOwner();
    QList<TrashOutcome> outcomes(requests.size());
    std::map<dev_t, Destination> destinations;
    qsizetype start = 0;
    while (start < requests.size()) {
        // What runs before a move (an outside program) may change anything: the records of its item
        // and of the ones after it are written once it has run.
        qsizetype end = start + 1;
        while (end < requests.size() && !requests.at(end).beforeMove)
            ++end;
        if (requests.at(start).beforeMove)
            requests.at(start).beforeMove();
        // A run that stops early stops before an item of its own, which has no step before it.
        start = moveRun(requests, start, end, owner, destinations, outcomes);
    }
    for (auto &[device, destination] : destinations) {
        // The new names survive a crash as well; the items have moved whatever these say.
        if (destination.renamed)
            ::fsync(destination.folders.files.get());
        if (destination.discarded)
            ::fsync(destination.folders.info.get());
        // A record that could not be removed stays named, for the next opening of the Trash.
        if (destination.journal && !destination.recordsLeft)
            destination.journal->remove();
    }
    return outcomes;
}

} // namespace kestrune::platform
