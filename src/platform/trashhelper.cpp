#include "platform/trashhelper.h"

#include "platform/fileio.h"
#include "platform/filesystem.h"
#include "platform/posixhandle.h"
#include "platform/trash_p.h"
#include "platform/trashentries.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace kestrune::platform::TrashHelper {

namespace {

using trashsteps::refused;

constexpr quint64 resolveFlags = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;

int openWithoutLinks(int dirFd, const QByteArray &path, quint64 extraResolve)
{
    open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = resolveFlags | extraResolve;
    return int(::syscall(SYS_openat2, dirFd, path.constData(), &how, sizeof how));
}

// Switches the file-system identity of this (single-threaded) process between the caller and root.
class Identity final
{
public:
    explicit Identity(const Caller &caller) : m_caller(caller), m_switches(::geteuid() == 0 && caller.userId != 0) { }

    bool switches() const { return m_switches; }

    // The caller's groups for every check made as the caller; root's own checks ignore groups.
    bool adoptGroups()
    {
        if (!m_switches)
            return true;
        int count = NGROUPS_MAX;
        std::vector<gid_t> groups(static_cast<size_t>(count));
        const QByteArray name = m_caller.name.toLocal8Bit();
        if (::getgrouplist(name.constData(), gid_t(m_caller.groupId), groups.data(), &count) < 0)
            count = 0;
        groups.resize(size_t(count));
        if (groups.empty())
            groups.push_back(gid_t(m_caller.groupId));
        return ::setgroups(groups.size(), groups.data()) == 0;
    }
    bool becomeCaller() { return !m_switches || setFileSystemIds(m_caller.userId, m_caller.groupId); }
    bool becomeRoot() { return !m_switches || setFileSystemIds(0, 0); }

private:
    static bool setFileSystemIds(unsigned uid, unsigned gid)
    {
        // Group first: once the user id is not root's, changing the group is no longer allowed.
        ::setfsgid(gid_t(gid));
        ::setfsuid(uid_t(uid));
        // Each call answers with the previous value; an impossible one asks without changing.
        return unsigned(::setfsuid(uid_t(-1))) == uid && unsigned(::setfsgid(gid_t(-1))) == gid;
    }

    Caller m_caller;
    bool m_switches;
};

bool isCleanAbsolute(const QString &path)
{
    return path.startsWith(u'/') && !path.contains(QChar(u'\0')) && QDir::cleanPath(path) == path;
}

// The path below `anchor`, when it is there; nothing otherwise.
std::optional<QString> relativeTo(const QString &anchor, const QString &path)
{
    if (anchor == u"/"_s)
        return path.mid(1);
    if (path.startsWith(anchor + u'/'))
        return path.mid(anchor.size() + 1);
    return std::nullopt;
}

// "Applications/…/Name.app" with no bundle on the way: the bundle itself, not something inside it.
bool isBundleBelowApplications(const QStringList &parts)
{
    if (parts.size() < 2 || parts.first() != u"Applications"_s || !parts.last().endsWith(u".app"_s)
        || parts.last() == u".app"_s)
        return false;
    for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
        if (parts.at(i).endsWith(u".app"_s))
            return false;
    }
    return true;
}

// Where the helper took an item from, kept on the item itself in the "trusted" namespace, which only
// root can write or read: the record in the user's Trash is the user's to edit, so only this says
// where a root-owned entry may be put back.
constexpr char originAttribute[] = "trusted.kestrune.origin";

// A name inside an open folder, spelled through the descriptor: nothing on the way can be swapped.
QByteArray childOfDescriptor(int folderFd, const QByteArray &name)
{
    return "/proc/self/fd/" + QByteArray::number(folderFd) + '/' + name;
}

bool markOrigin(int folderFd, const QByteArray &name, const QString &origin)
{
    const QByteArray value = QFile::encodeName(origin);
    return ::lsetxattr(childOfDescriptor(folderFd, name).constData(), originAttribute, value.constData(),
                       size_t(value.size()), 0)
        == 0;
}

std::optional<QByteArray> originOf(int folderFd, const QByteArray &name)
{
    char buffer[PATH_MAX];
    const ssize_t length
        = ::lgetxattr(childOfDescriptor(folderFd, name).constData(), originAttribute, buffer, sizeof buffer);
    if (length < 0)
        return std::nullopt;
    return QByteArray(buffer, length);
}

bool isSystemLibraryChild(const QStringList &parts)
{
    return parts.size() == 3 && parts.at(0) == u"Library"_s && systemLibraryFolders().contains(parts.at(1));
}

// The folder that a path of an allowed place is resolved from, with the path's parts below it; an
// empty text for any other place. Allowed: a bundle below "Applications" of the root or of the
// caller's home, or a direct child of a system Library folder of the root.
QString allowedAnchor(const QString &root, const QString &home, const QString &path, QStringList &parts)
{
    if (const std::optional<QString> below = relativeTo(root, path)) {
        parts = below->split(u'/');
        if (isBundleBelowApplications(parts) || isSystemLibraryChild(parts))
            return root;
    }
    if (const std::optional<QString> below = relativeTo(home, path)) {
        parts = below->split(u'/');
        if (isBundleBelowApplications(parts))
            return home;
    }
    return {};
}

} // namespace

struct Mover::State
{
    Caller caller;
    QString root;
    Identity identity;
    TrashOwner owner;
    // The Trash of each volume, opened for the first item on it.
    std::map<dev_t, trashsteps::Folders> trashes;

    State(Caller who, QString where)
        : caller(std::move(who))
        , root(std::move(where))
        , identity(caller)
        , owner {caller.userId, caller.home + u"/.local/share"_s}
    { }
};

std::optional<Caller> caller(QString *error)
{
    const auto fail = [error](const QString &text) -> std::optional<Caller> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    uid_t uid = ::getuid();
    if (::geteuid() == 0) {
        // pkexec names the user who authenticated; nothing else in the environment counts.
        const QByteArray value = qgetenv("PKEXEC_UID");
        bool ok = false;
        const qulonglong parsed = value.toULongLong(&ok, 10);
        if (value.isEmpty() || !ok || value.front() < '0' || value.front() > '9' || parsed > 0xFFFFFFFEull)
            return fail(u"kestrune-trash-helper must be started by pkexec"_s);
        uid = uid_t(parsed);
    }
    const passwd *entry = ::getpwuid(uid);
    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/')
        return fail(u"the user %1 has no home folder in the password database"_s.arg(uid));
    // The administrator's name for the home may pass through links (/home on another disk); below
    // it, nothing is followed. A home that is missing stays as named, and its Trash cannot be made.
    char resolved[PATH_MAX];
    const char *home = ::realpath(entry->pw_dir, resolved) != nullptr ? resolved : entry->pw_dir;
    return Caller {unsigned(uid), unsigned(entry->pw_gid), QString::fromLocal8Bit(entry->pw_name),
                   QDir::cleanPath(QFile::decodeName(home))};
}

const QStringList &systemLibraryFolders()
{
    static const QStringList folders {u"Application Support"_s,   u"Caches"_s,       u"Preferences"_s,  u"Logs"_s,
                                      u"PrivilegedHelperTools"_s, u"LaunchAgents"_s, u"LaunchDaemons"_s};
    return folders;
}

Mover::Mover(Caller caller, QString root) : m_state(std::make_unique<State>(std::move(caller), std::move(root)))
{
    m_state->identity.adoptGroups();
}

Mover::~Mover() = default;

TrashOutcome Mover::move(const QString &path)
{
    State &state = *m_state;
    if (!isCleanAbsolute(path))
        return refused(path, u"its location is not a plain absolute path"_s);

    // Where the item may be, and the folder its path is resolved from.
    QStringList parts;
    const QString anchor = allowedAnchor(state.root, state.caller.home, path, parts);
    if (anchor.isEmpty()) {
        return refused(path,
                       u"only application bundles and items of the system Library folders are moved with "
                       "administrator rights"_s);
    }

    if (!state.identity.becomeRoot())
        return refused(path, u"the helper couldn\u2019t take root\u2019s rights"_s);
    trashsteps::Item item;
    item.path = path;
    item.name = QFile::encodeName(parts.last());
    {
        const PosixHandle anchorFd(openWithoutLinks(AT_FDCWD, QFile::encodeName(anchor), 0));
        if (!anchorFd.isValid())
            return trashsteps::itemUnreachable(path, errno);
        parts.removeLast();
        item.parent.reset(openWithoutLinks(anchorFd.get(), QFile::encodeName(parts.join(u'/')), RESOLVE_BENEATH));
    }
    if (!item.parent.isValid()) {
        if (errno == ELOOP || errno == EXDEV)
            return refused(path, u"its location passes through a link"_s);
        return trashsteps::itemUnreachable(path, errno);
    }
    if (const std::optional<TrashOutcome> refusal = trashsteps::inspect(item))
        return *refusal;
    if (parts.first() == u"Applications"_s && !S_ISDIR(item.status.st_mode))
        return refused(path, u"it is not an application bundle"_s);
    const std::optional<QString> realParent = descriptorPath(item.parent.get());
    if (!realParent)
        return trashsteps::itemUnreachable(path, ENOENT);
    item.originalPath = (*realParent == u"/"_s ? QString() : *realParent) + u'/' + QFile::decodeName(item.name);
    // Marked before it moves, while it is still in root's folder: it can be put back only here. A
    // volume without such attributes still takes the move; the item then comes back by hand.
    markOrigin(item.parent.get(), item.name, item.originalPath);

    if (!state.identity.becomeCaller())
        return refused(path, u"the helper couldn\u2019t take the user\u2019s rights"_s);
    auto found = state.trashes.find(item.status.st_dev);
    if (found == state.trashes.end()) {
        // Kept once it could be opened; a Trash that could not is tried again for the next item.
        trashsteps::Folders folders;
        if (const std::optional<TrashOutcome> refusal = trashsteps::openFolders(item, state.owner, folders))
            return *refusal;
        found = state.trashes.emplace(item.status.st_dev, std::move(folders)).first;
    }
    Identity &identity = state.identity;
    // Only the rename needs root: the item's folder is root's, the record and the folders the caller's.
    const trashsteps::Rename rename = [&identity](int fromFd, const QByteArray &from, int toFd, const QByteArray &to) {
        if (!identity.becomeRoot())
            return EPERM;
        const int result = trashsteps::renameWithoutReplacing(fromFd, from, toFd, to);
        if (!identity.becomeCaller())
            std::abort(); // never go on with root's rights where the caller's were meant
        return result;
    };
    return trashsteps::moveInto(item, found->second, rename);
}

namespace {

TrashOutcome notRestored(const QString &destination, const QString &reason)
{
    const QString text = u"\u201C%1\u201D couldn\u2019t be put back because %2."_s;
    return TrashOutcome {false, text.arg(destination.section(u'/', -1), reason), false, {}, {}};
}

bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/') && !name.contains(QChar(u'\0'));
}

// What the user could not have made: an item of root's that only root may change, with no second
// name elsewhere.
bool isRootsOwn(const struct stat &status)
{
    return status.st_uid == 0 && !(status.st_mode & (S_IWGRP | S_IWOTH)) && !S_ISLNK(status.st_mode)
        && (S_ISDIR(status.st_mode) || status.st_nlink == 1);
}

// The record's Path, percent-decoding undone; the home Trash records absolute paths only.
std::optional<QString> recordedHomePath(const QByteArray &record)
{
    const QList<QByteArray> lines = record.split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != "[Trash Info]")
        return std::nullopt;
    for (const QByteArray &line : lines) {
        if (line.startsWith("Path="))
            return QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(5).trimmed()));
    }
    return std::nullopt;
}

} // namespace

TrashOutcome restore(const Caller &caller, const QString &root, const QString &entryName, const QString &destination)
{
    if (!isCleanAbsolute(destination))
        return notRestored(destination, u"its location is not a plain absolute path"_s);
    if (!isPlainName(entryName))
        return notRestored(destination, u"its name in the Trash is not a plain name"_s);
    QStringList parts;
    const QString anchor = allowedAnchor(root, caller.home, destination, parts);
    if (anchor.isEmpty()) {
        return notRestored(destination,
                           u"only application bundles and items of the system Library folders are put "
                           "back with administrator rights"_s);
    }
    const QByteArray name = QFile::encodeName(entryName);
    const QByteArray target = QFile::encodeName(parts.last());
    parts.removeLast();

    Identity identity(caller);
    if (!identity.adoptGroups() || !identity.becomeCaller())
        return notRestored(destination, u"the helper couldn\u2019t take the user\u2019s rights"_s);
    // The caller's own home Trash, opened as the caller and reached without links.
    PosixHandle files;
    PosixHandle info;
    {
        const PosixHandle home(openWithoutLinks(AT_FDCWD, QFile::encodeName(caller.home), 0));
        if (!home.isValid())
            return notRestored(destination, u"your home folder can\u2019t be reached"_s);
        const PosixHandle trash(openWithoutLinks(home.get(), ".local/share/Trash", RESOLVE_BENEATH));
        struct stat status = {};
        if (!trash.isValid() || ::fstat(trash.get(), &status) != 0 || status.st_uid != uid_t(caller.userId))
            return notRestored(destination, u"your Trash can\u2019t be used"_s);
        files.reset(openWithoutLinks(trash.get(), "files", RESOLVE_BENEATH));
        info.reset(openWithoutLinks(trash.get(), "info", RESOLVE_BENEATH));
        struct stat filesStatus = {};
        struct stat infoStatus = {};
        if (!files.isValid() || !info.isValid() || ::fstat(files.get(), &filesStatus) != 0
            || ::fstat(info.get(), &infoStatus) != 0 || filesStatus.st_uid != uid_t(caller.userId)
            || infoStatus.st_uid != uid_t(caller.userId))
            return notRestored(destination, u"your Trash can\u2019t be used"_s);
    }
    const std::optional<QByteArray> record = readSmallFile(info.get(), name + ".trashinfo", 65536);
    const std::optional<QString> recorded = record ? recordedHomePath(*record) : std::nullopt;
    if (!recorded || *recorded != destination)
        return notRestored(destination, u"the Trash holds no record of it at that location"_s);
    struct stat entry = {};
    if (::fstatat(files.get(), name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return notRestored(destination, u"it is no longer in the Trash"_s);
    if (!isRootsOwn(entry))
        return notRestored(destination, u"it is not an item of the administrator\u2019s"_s);

    if (!identity.becomeRoot())
        return notRestored(destination, u"the helper couldn\u2019t take root\u2019s rights"_s);
    PosixHandle parent;
    {
        const PosixHandle anchorFd(openWithoutLinks(AT_FDCWD, QFile::encodeName(anchor), 0));
        if (anchorFd.isValid())
            parent.reset(openWithoutLinks(anchorFd.get(), QFile::encodeName(parts.join(u'/')), RESOLVE_BENEATH));
    }
    if (!parent.isValid()) {
        if (errno == ELOOP || errno == EXDEV)
            return notRestored(destination, u"its location passes through a link"_s);
        return notRestored(destination, u"its folder can\u2019t be reached (%1)"_s.arg(qt_error_string(errno)));
    }
    // The user may exchange the entry at any moment: it goes first under a passing name into the
    // destination's folder, which only root may change, and gets its name there only once the item
    // that arrived is the one that was checked.
    const QByteArray passing = ".kestrune-restore-" + QByteArray::number(::getpid()) + '-' + target;
    if (int error = trashsteps::renameWithoutReplacing(files.get(), name, parent.get(), passing); error != 0) {
        if (!identity.becomeCaller())
            std::abort();
        return notRestored(destination, u"of an error: %1"_s.arg(qt_error_string(error)));
    }
    struct stat arrived = {};
    const bool same = ::fstatat(parent.get(), passing.constData(), &arrived, AT_SYMLINK_NOFOLLOW) == 0
        && arrived.st_dev == entry.st_dev && arrived.st_ino == entry.st_ino && isRootsOwn(arrived);
    // Only to the place the helper itself took it from, whatever the record in the Trash says.
    const std::optional<QString> realParent = descriptorPath(parent.get());
    const QString here
        = (realParent == u"/"_s ? QString() : realParent.value_or(QString())) + u'/' + QFile::decodeName(target);
    const std::optional<QByteArray> origin = same ? originOf(parent.get(), passing) : std::nullopt;
    const bool fromHere = realParent && origin && *origin == QFile::encodeName(here);
    const int error
        = same && fromHere ? trashsteps::renameWithoutReplacing(parent.get(), passing, parent.get(), target) : EPERM;
    if (error != 0) {
        // Back where it came from; under another name when the user took that one meanwhile.
        if (trashsteps::renameWithoutReplacing(parent.get(), passing, files.get(), name) != 0)
            trashsteps::renameWithoutReplacing(parent.get(), passing, files.get(), name + ".kestrune-returned");
    }
    if (!identity.becomeCaller())
        std::abort(); // never go on with root's rights where the caller's were meant
    if (!same)
        return notRestored(destination, u"it changed while it was being put back"_s);
    if (!fromHere)
        return notRestored(destination, u"the helper did not take it to the Trash from there"_s);
    if (error == EEXIST || error == ENOTEMPTY)
        return notRestored(destination, u"something else is at its original location now"_s);
    if (error != 0)
        return notRestored(destination, u"of an error: %1"_s.arg(qt_error_string(error)));
    TrashEntries::removeRecord(info.get(), name);
    return TrashOutcome {true, QString(), false, {}, {}};
}

namespace {

int usage(const char *why)
{
    std::fprintf(stderr,
                 "kestrune-trash-helper: %s\nusage: kestrune-trash-helper -- PATH...\n       kestrune-trash-helper "
                 "--restore -- NAME PATH...\n",
                 why);
    return 2;
}

// A folder for tests to stand for "/": root's, writable by no one else, reached without links.
std::optional<QString> checkedRoot(const QString &root)
{
    if (!isCleanAbsolute(root))
        return std::nullopt;
    const PosixHandle fd(openWithoutLinks(AT_FDCWD, QFile::encodeName(root), 0));
    struct stat status = {};
    if (!fd.isValid() || ::fstat(fd.get(), &status) != 0)
        return std::nullopt;
    if (status.st_uid != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)))
        return std::nullopt;
    return root;
}

} // namespace

int run(const QStringList &arguments, bool acceptsRoot)
{
    QString root = u"/"_s;
    qsizetype next = 0;
    if (acceptsRoot && arguments.size() >= 2 && arguments.at(0) == u"--root"_s) {
        const std::optional<QString> checked = checkedRoot(arguments.at(1));
        if (!checked)
            return usage("the root folder must be root's own, writable by no one else and reached without links");
        root = *checked;
        next = 2;
    }
    bool restoring = false;
    if (next < arguments.size() && arguments.at(next) == u"--restore"_s) {
        restoring = true;
        ++next;
    }
    if (arguments.size() <= next + 1 || arguments.at(next) != u"--"_s)
        return usage("expected -- and the items to move");
    if (restoring && (arguments.size() - next - 1) % 2 != 0)
        return usage("expected pairs of a name in the Trash and the location to put it back to");
    QString error;
    const std::optional<Caller> who = caller(&error);
    if (!who)
        return usage(error.toLocal8Bit().constData());

    if (restoring) {
        int status = 0;
        for (qsizetype i = next + 1; i + 1 < arguments.size(); i += 2) {
            const TrashOutcome outcome = restore(*who, root, arguments.at(i), arguments.at(i + 1));
            if (outcome.success)
                continue;
            status = 1;
            const QByteArray message = outcome.error.toUtf8();
            std::fwrite(message.constData(), 1, size_t(message.size()), stdout);
            std::fputc('\0', stdout);
        }
        std::fflush(stdout);
        return status;
    }

    Mover mover(*who, root);
    int status = 0;
    for (qsizetype i = next + 1; i < arguments.size(); ++i) {
        const TrashOutcome outcome = mover.move(arguments.at(i));
        if (outcome.success)
            continue;
        status = 1;
        const QByteArray message = outcome.error.toUtf8();
        std::fwrite(message.constData(), 1, size_t(message.size()), stdout);
        std::fputc('\0', stdout);
    }
    std::fflush(stdout);
    return status;
}

} // namespace kestrune::platform::TrashHelper
