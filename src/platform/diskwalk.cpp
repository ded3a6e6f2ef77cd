#include "platform/diskwalk.h"

#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace kestrune::platform {

namespace {

// Folders are entered relative to their parent's descriptor, so no path is ever rebuilt or
// resolved again. Up to this many levels keep their descriptor while their sub-folders are
// walked; deeper levels give theirs back and are reopened through ".." of the child, checked
// against the identity they had, so that a tree of any depth needs a bounded number of
// descriptors (six measurements run at once).
constexpr size_t heldLevels = 24;

qint64 allocatedBytes(const struct stat &status)
{
    return qint64(status.st_blocks) * 512;
}

struct Level
{
    DIR *stream = nullptr; // null while the level has given its descriptor back
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<std::string> folders; // the sub-folders, entered once every entry has been read
    size_t next = 0;
};

int openFolderAt(int parent, const char *name)
{
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Reads every entry of the folder open on `descriptor` (which the level then owns): adds what
// its files occupy and collects its visible sub-folders.
bool readLevel(Level &level, int descriptor, qint64 &total)
{
    DIR *stream = ::fdopendir(descriptor);
    if (stream == nullptr) {
        ::close(descriptor);
        return false;
    }
    level.stream = stream;
    const int folder = ::dirfd(stream);
    while (const dirent *entry = ::readdir(stream)) {
        const char *name = entry->d_name;
        if (name[0] == '.')
            continue; // ".", ".." and hidden items
        if (entry->d_type == DT_DIR) {
            level.folders.emplace_back(name);
            continue;
        }
        struct stat status {};
        if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(status.st_mode))
            level.folders.emplace_back(name);
        else
            total += allocatedBytes(status);
    }
    return true;
}

// Gives the level's descriptor back, keeping what identifies the folder.
bool release(Level &level)
{
    struct stat status {};
    if (::fstat(::dirfd(level.stream), &status) != 0)
        return false;
    level.device = status.st_dev;
    level.inode = status.st_ino;
    ::closedir(level.stream);
    level.stream = nullptr;
    return true;
}

// Reopens a released level through ".." of its child; false when the folder found there is no
// longer the one that was left.
bool reopen(Level &level, const Level &child)
{
    const int descriptor = ::openat(::dirfd(child.stream), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || status.st_dev != level.device || status.st_ino != level.inode) {
        ::close(descriptor);
        return false;
    }
    level.stream = ::fdopendir(descriptor);
    if (level.stream == nullptr) {
        ::close(descriptor);
        return false;
    }
    return true;
}

void closeAll(std::vector<Level> &levels)
{
    for (Level &level : levels) {
        if (level.stream != nullptr)
            ::closedir(level.stream);
    }
    levels.clear();
}

} // namespace

qint64 allocatedTreeSize(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(encoded.constData(), &status) == 0 && !S_ISDIR(status.st_mode))
        return allocatedBytes(status);
    const int root = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (root < 0)
        return 0;
    qint64 total = 0;
    std::vector<Level> levels(1);
    if (!readLevel(levels.front(), root, total))
        return 0;
    while (!levels.empty()) {
        Level &current = levels.back();
        if (current.next == current.folders.size()) {
            const size_t depth = levels.size();
            if (depth >= 2 && levels[depth - 2].stream == nullptr && !reopen(levels[depth - 2], current)) {
                closeAll(levels); // the tree moved while it was walked: keep what was counted
                break;
            }
            ::closedir(current.stream);
            levels.pop_back();
            continue;
        }
        const std::string &name = current.folders[current.next++];
        const int child = openFolderAt(::dirfd(current.stream), name.c_str());
        if (child < 0)
            continue;
        Level entered;
        if (!readLevel(entered, child, total))
            continue;
        if (levels.size() >= heldLevels && !release(current)) {
            ::closedir(entered.stream);
            continue;
        }
        levels.push_back(std::move(entered)); // `current` is not used past this point
    }
    return total;
}

} // namespace kestrune::platform
