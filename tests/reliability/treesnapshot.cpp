/*
 * Walks trees by names relative to the working folder, either to record them or to delete them.
 * snapshotTree keys each entry by its byte path below the folder, with the folder itself under the
 * empty key. subtree cuts one item out of a snapshot and keys it the same way, so that differences
 * can compare it with a snapshot taken elsewhere. The working folder belongs to the whole process,
 * so no other thread may rely on relative paths during snapshotTree or removeTree.
 */
#include "treesnapshot.h"

#include <cerrno>
#include <map>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>

using namespace Qt::StringLiterals;

namespace kestrune::test {

namespace {

// The walks move the working folder down and up the tree instead of holding a descriptor per
// level, so that a tree 2,000 levels deep needs neither 2,000 descriptors nor paths longer than
// PATH_MAX. The working folder is given back when the walk ends.
class WorkingFolder final
{
public:
    WorkingFolder() : m_saved(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) { }
    ~WorkingFolder()
    {
        if (m_saved >= 0) {
            [[maybe_unused]] const int result = ::fchdir(m_saved);
            ::close(m_saved);
        }
    }
    // A copy would close the same descriptor twice.
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

private:
    int m_saved;
};

struct Listed
{
    QByteArray name;
    struct stat status;
};

// Reads the whole folder and closes it before the caller goes deeper, so no descriptor stays open
// across levels and removals cannot disturb the reading. A folder that cannot be listed gives no
// entries.
std::vector<Listed> listHere()
{
    std::vector<Listed> entries;
    DIR *dir = ::opendir(".");
    if (dir == nullptr)
        return entries;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        Listed listed {name, {}};
        // Describes a link itself, not its target. An entry that vanished since readdir() is left
        // out.
        if (::fstatat(AT_FDCWD, entry->d_name, &listed.status, AT_SYMLINK_NOFOLLOW) == 0)
            entries.push_back(std::move(listed));
    }
    ::closedir(dir);
    return entries;
}

char typeOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return 'd';
    if (S_ISREG(mode))
        return 'f';
    if (S_ISLNK(mode))
        return 'l';
    if (S_ISFIFO(mode))
        return 'p';
    if (S_ISSOCK(mode))
        return 's';
    if (S_ISCHR(mode))
        return 'c';
    if (S_ISBLK(mode))
        return 'b';
    return '?';
}

class Walker final
{
public:
    Walker(Snapshot &snapshot, bool readContent) : m_snapshot(snapshot), m_readContent(readContent) { }

    // `path` is only the key; `name` is opened or read from the working folder, which must
    // therefore be the one that holds the entry.
    void record(const QByteArray &path, const QByteArray &name, const struct stat &status)
    {
        SnapshotEntry entry;
        entry.type = typeOf(status.st_mode);
        entry.mode = unsigned(status.st_mode & 07777);
        // The size of a folder depends on the file system and its past entries, so equal folders
        // could differ in it.
        entry.size = entry.type == 'd' ? 0 : qint64(status.st_size);
        if (entry.type == 'f' && m_readContent)
            entry.content = digest(name, status);
        else if (entry.type == 'l')
            entry.content = linkTarget(name);
        else if (entry.type == 'c' || entry.type == 'b')
            entry.content = QByteArray::number(major(status.st_rdev)) + ':' + QByteArray::number(minor(status.st_rdev));
        m_snapshot.insert(path, entry);
    }

    // The working folder is the folder at `path`.
    void walk(const QByteArray &path)
    {
        for (const Listed &entry : listHere()) {
            const QByteArray child = path.isEmpty() ? entry.name : path + '/' + entry.name;
            record(child, entry.name, entry.status);
            // A folder that cannot be entered is still recorded, only without children. Links are
            // not folders here, so a loop of links cannot trap the walk.
            if (!S_ISDIR(entry.status.st_mode) || ::chdir(entry.name.constData()) != 0)
                continue;
            walk(child);
            // Without the way back up, the remaining names would be looked up in the wrong folder.
            if (::chdir("..") != 0)
                return;
        }
    }

private:
    QByteArray digest(const QByteArray &name, const struct stat &status)
    {
        if (status.st_size == 0)
            return "empty"; // spares opening the 100,000 empty files of the hostile tree
        // Device and inode identify a file, so hard links to the same one are read once. The
        // digests last for one Walker, so a later snapshot reads the bytes again.
        const std::pair<dev_t, ino_t> identity {status.st_dev, status.st_ino};
        if (const auto known = m_digests.find(identity); known != m_digests.end())
            return known->second;
        // Should the name have become a FIFO or a link since it was listed, the open neither
        // blocks nor follows it.
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return "unreadable";
        QCryptographicHash hash(QCryptographicHash::Sha1);
        char buffer[1 << 16];
        while (true) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            hash.addData(QByteArrayView(buffer, got));
        }
        ::close(fd);
        const QByteArray result = hash.result().toHex();
        m_digests.emplace(identity, result);
        return result;
    }

    static QByteArray linkTarget(const QByteArray &name)
    {
        char buffer[4096];
        // readlink() adds no NUL, so the length must come from its result.
        const ssize_t length = ::readlink(name.constData(), buffer, sizeof buffer);
        return length < 0 ? QByteArray("unreadable") : QByteArray(buffer, length);
    }

    Snapshot &m_snapshot;
    bool m_readContent;
    std::map<std::pair<dev_t, ino_t>, QByteArray> m_digests;
};

// Empties the working folder from the bottom up, since rmdir() takes only empty folders.
void removeHere()
{
    for (const Listed &entry : listHere()) {
        // Folders get mode 0700 first, so that those made unlistable can be emptied. A link to "/"
        // goes to the unlink() branch and is never entered.
        if (S_ISDIR(entry.status.st_mode)) {
            ::chmod(entry.name.constData(), 0700);
            if (::chdir(entry.name.constData()) == 0) {
                removeHere();
                // The names left belong to the folder above, so none may be deleted from anywhere
                // else.
                if (::chdir("..") != 0)
                    return;
            }
            ::rmdir(entry.name.constData());
        } else {
            ::unlink(entry.name.constData());
        }
    }
}

// Shows a newline as \n, so that each difference stays on one line.
QString printable(const QByteArray &path)
{
    return QString::fromUtf8(path.isEmpty() ? QByteArray(".") : path).replace(u'\n', u"\\n"_s);
}

} // namespace

Snapshot snapshotTree(const QString &folder, bool readContent)
{
    Snapshot snapshot;
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat status = {};
    if (::lstat(encoded.constData(), &status) != 0)
        return snapshot;
    // Must be made before the first chdir(), as it saves the folder to return to.
    const WorkingFolder keep;
    Walker walker(snapshot, readContent);
    const qsizetype slash = encoded.lastIndexOf('/');
    // Goes to the parent, because record() needs the name from there: for "/a/b" it enters "/a"
    // and records "b".
    if (::chdir(slash <= 0 ? "/" : encoded.left(slash).constData()) != 0)
        return snapshot;
    walker.record(QByteArray(), encoded.mid(slash + 1), status);
    // The working folder has moved by now, so `folder` must be an absolute path.
    if (S_ISDIR(status.st_mode) && ::chdir(encoded.constData()) == 0)
        walker.walk(QByteArray());
    return snapshot;
}

Snapshot subtree(const Snapshot &snapshot, const QByteArray &path)
{
    Snapshot result;
    const QByteArray prefix = path + '/';
    // Keys are in byte order and "-" sorts before "/". For path "a", the keys "a", "a-b", "a/c",
    // "b" go thus: "a" becomes the empty key, "a-b" is passed over, "a/c" becomes "c", and "b"
    // ends the loop.
    for (auto it = snapshot.lowerBound(path); it != snapshot.cend(); ++it) {
        if (it.key() == path)
            result.insert(QByteArray(), it.value());
        else if (it.key().startsWith(prefix))
            result.insert(it.key().mid(prefix.size()), it.value());
        else if (!it.key().startsWith(path))
            break;
    }
    return result;
}

QStringList differences(const Snapshot &expected, const Snapshot &actual, int limit)
{
    QStringList lines;
    for (auto it = expected.cbegin(); it != expected.cend() && lines.size() < limit; ++it) {
        const auto found = actual.constFind(it.key());
        if (found == actual.cend())
            lines.append(u"missing: "_s + printable(it.key()));
        else if (!(*found == *it))
            lines.append(u"changed: "_s + printable(it.key()));
    }
    // Added entries come last, so they show only if missing and changed ones have not used up the
    // limit.
    for (auto it = actual.cbegin(); it != actual.cend() && lines.size() < limit; ++it) {
        if (!expected.contains(it.key()))
            lines.append(u"added: "_s + printable(it.key()));
    }
    return lines;
}

void removeTree(const QString &folder)
{
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat status = {};
    if (::lstat(encoded.constData(), &status) != 0)
        return;
    // A link given as `folder` is removed itself; its target stays.
    if (!S_ISDIR(status.st_mode)) {
        ::unlink(encoded.constData());
        return;
    }
    const WorkingFolder keep;
    ::chmod(encoded.constData(), 0700);
    if (::chdir(encoded.constData()) != 0)
        return;
    removeHere();
    // Steps out of the folder before removing it; the absolute path still leads to it.
    if (::chdir("/") != 0)
        return;
    ::rmdir(encoded.constData());
}

} // namespace kestrune::test
