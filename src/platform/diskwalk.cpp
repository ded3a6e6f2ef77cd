#include "platform/diskwalk.h"

#include "platform/pools.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRunnable>
#include <QThread>

namespace kestrune::platform {

namespace {

// Folders are entered relative to their parent's descriptor, so no path is ever rebuilt or
// resolved again. Up to this many levels keep their descriptor while their sub-folders are
// walked; deeper levels give theirs back and are reopened through ".." of the child, checked
// against the identity they had, so that a tree of any depth needs a bounded number of
// descriptors per walking thread.
constexpr size_t heldLevels = 24;

// A walker hands folders out only once it has read this many of its own task: small trees (most
// bundles, most related items) are walked inline, without waking a thread.
constexpr int inlineFolders = 16;

// At most this many handed-out folders wait for a walker, each holding its open descriptor.
constexpr int waitingLimit = 32;

// At most this many folders are handed out after one folder has been read.
constexpr int handedAtOnce = 4;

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
        struct stat status = {};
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
    struct stat status = {};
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
    struct stat status = {};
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

// The threads walking for any measurement of the process: the callers and their helpers.
std::atomic<int> walkingThreads {0};

int coreCount()
{
    static const int cores = std::max(QThread::idealThreadCount(), 1);
    return cores;
}

// A folder to walk: open on `descriptor`, or, when that is -1, the root path itself.
struct Task
{
    int descriptor = -1;
    size_t root = 0;
};

class SharedWalk;

qint64 walkFolder(int descriptor, SharedWalk *share, size_t root);

qint64 measureRoot(const QByteArray &encoded, SharedWalk *share, size_t root)
{
    struct stat status = {};
    if (::lstat(encoded.constData(), &status) == 0 && !S_ISDIR(status.st_mode))
        return allocatedBytes(status);
    const int descriptor = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    return walkFolder(descriptor, share, root);
}

// One measurement of one or more trees by its caller and the helpers it recruits. Walkers take
// the next root, or a folder another walker handed out; a walker hands out folders it has not
// entered yet while others wait for work. The totals are sums per root, so they do not depend
// on who walked what.
class SharedWalk final : public std::enable_shared_from_this<SharedWalk>
{
public:
    SharedWalk(std::vector<QByteArray> roots, int helperLimit, bool borrowsSpareCores)
        : m_roots(std::move(roots))
        , m_helperLimit(helperLimit)
        , m_borrowsSpareCores(borrowsSpareCores)
        , m_totals(m_roots.size(), 0)
        , m_queued(int(m_roots.size()))
    { }

    // Walks on the calling thread, with whatever helpers join, until every root is measured.
    std::vector<qint64> run()
    {
        walkingThreads.fetch_add(1, std::memory_order_relaxed);
        for (size_t root = 1; root < m_roots.size() && tryRecruit(); ++root) { }
        work(false);
        walkingThreads.fetch_sub(1, std::memory_order_relaxed);
        const std::lock_guard guard(m_lock);
        return m_totals;
    }

    void help()
    {
        work(true);
        m_helpers.fetch_sub(1, std::memory_order_relaxed);
    }

    // Called by a walker after each folder it has read, with its stack of levels and the lowest
    // level that may still hold folders not yet entered.
    void offer(std::vector<Level> &levels, size_t &from, size_t root)
    {
        for (int handed = 0; handed < handedAtOnce; ++handed) {
            const int queued = m_queued.load(std::memory_order_relaxed);
            const int idle = m_idle.load(std::memory_order_relaxed);
            if (queued >= waitingLimit)
                return;
            if (queued > idle) {
                if (!tryRecruit()) // work is waiting for a walker: bring one if a core is free
                    return;
                continue;
            }
            if (queued == idle && !canRecruit())
                return;
            const int descriptor = takeFolder(levels, from);
            if (descriptor < 0)
                return;
            push(Task {descriptor, root});
        }
    }

private:
    bool canRecruit() const
    {
        return m_helpers.load(std::memory_order_relaxed) < m_helperLimit
            && (!m_borrowsSpareCores || walkingThreads.load(std::memory_order_relaxed) < coreCount());
    }

    bool tryRecruit()
    {
        int helpers = m_helpers.load(std::memory_order_relaxed);
        do {
            if (helpers >= m_helperLimit)
                return false;
        } while (!m_helpers.compare_exchange_weak(helpers, helpers + 1, std::memory_order_relaxed));
        if (m_borrowsSpareCores) {
            int walking = walkingThreads.load(std::memory_order_relaxed);
            do {
                if (walking >= coreCount()) {
                    m_helpers.fetch_sub(1, std::memory_order_relaxed);
                    return false;
                }
            } while (!walkingThreads.compare_exchange_weak(walking, walking + 1, std::memory_order_relaxed));
        } else {
            walkingThreads.fetch_add(1, std::memory_order_relaxed);
        }
        m_idle.fetch_add(1, std::memory_order_relaxed); // counted as waiting for work until it starts
        auto *helper = new Helper(shared_from_this());
        handOff(&detail::taskStart);
        if (walkerPool().tryStart(helper))
            return true;
        delete helper;
        m_idle.fetch_sub(1, std::memory_order_relaxed);
        walkingThreads.fetch_sub(1, std::memory_order_relaxed);
        m_helpers.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }

    // A helper of a walk that borrows spare cores gives its core back when more threads walk
    // than there are cores, for example because other measurements have started since.
    bool retires()
    {
        if (!m_borrowsSpareCores)
            return false;
        int walking = walkingThreads.load(std::memory_order_relaxed);
        while (walking > coreCount()) {
            if (walkingThreads.compare_exchange_weak(walking, walking - 1, std::memory_order_relaxed))
                return true;
        }
        return false;
    }

    // The descriptor of a folder not entered yet, from the lowest level that holds its own
    // descriptor, so that what is handed out tends to be large; -1 when there is none.
    static int takeFolder(std::vector<Level> &levels, size_t &from)
    {
        while (from < levels.size() && levels[from].next == levels[from].folders.size())
            ++from;
        size_t index = from;
        while (index < levels.size()) {
            Level &level = levels[index];
            if (level.stream == nullptr) {
                index = levels.size() - 1; // the released levels lie just below the top one
                continue;
            }
            if (level.next == level.folders.size()) {
                ++index;
                continue;
            }
            const std::string name = std::move(level.folders.back());
            level.folders.pop_back();
            const int descriptor = openFolderAt(::dirfd(level.stream), name.c_str());
            if (descriptor >= 0)
                return descriptor;
            // an unreadable folder counts as nothing, as when the walker reaches it itself
        }
        return -1;
    }

    void push(Task task)
    {
        {
            const std::lock_guard guard(m_lock);
            m_waiting.push_back(task);
            m_queued.fetch_add(1, std::memory_order_relaxed);
        }
        m_wake.notify_one();
        if (m_queued.load(std::memory_order_relaxed) > m_idle.load(std::memory_order_relaxed))
            tryRecruit();
    }

    void work(bool isHelper)
    {
        std::unique_lock lock(m_lock);
        if (isHelper)
            m_idle.fetch_sub(1, std::memory_order_relaxed);
        bool retired = false;
        for (;;) {
            const bool hasWork = !m_waiting.empty() || m_nextRoot < m_roots.size();
            if (isHelper && retires()) {
                retired = true;
                if (hasWork)
                    m_wake.notify_one(); // the wake-up this helper took belongs to another walker
                else if (m_busy == 0)
                    m_wake.notify_all(); // this helper walked the last folder: everything is measured
                break;
            }
            if (hasWork) {
                Task task;
                if (!m_waiting.empty()) {
                    task = m_waiting.front();
                    m_waiting.pop_front();
                } else {
                    task.root = m_nextRoot++;
                }
                m_queued.fetch_sub(1, std::memory_order_relaxed);
                ++m_busy;
                lock.unlock();
                const qint64 size = task.descriptor >= 0 ? walkFolder(task.descriptor, this, task.root)
                                                         : measureRoot(m_roots[task.root], this, task.root);
                lock.lock();
                m_totals[task.root] += size;
                --m_busy;
                continue;
            }
            if (m_busy == 0) {
                m_wake.notify_all(); // everything is measured
                break;
            }
            m_idle.fetch_add(1, std::memory_order_relaxed);
            m_wake.wait(lock);
            m_idle.fetch_sub(1, std::memory_order_relaxed);
        }
        if (isHelper && !retired)
            walkingThreads.fetch_sub(1, std::memory_order_relaxed);
    }

    class Helper final : public QRunnable
    {
    public:
        explicit Helper(std::shared_ptr<SharedWalk> walk) : m_walk(std::move(walk)) { }

        void run() override
        {
            takeOver(&detail::taskStart);
            m_walk->help();
            m_walk.reset();
        }

    private:
        std::shared_ptr<SharedWalk> m_walk;
    };

    const std::vector<QByteArray> m_roots;
    const int m_helperLimit;
    const bool m_borrowsSpareCores;

    std::mutex m_lock;
    std::condition_variable m_wake;
    // Guarded by m_lock:
    std::deque<Task> m_waiting;
    size_t m_nextRoot = 0;
    std::vector<qint64> m_totals;
    int m_busy = 0; // walkers holding a task

    // Read without the lock by walkers deciding whether to hand out work.
    std::atomic<int> m_queued; // folders waiting and roots not started
    std::atomic<int> m_idle {0}; // walkers waiting for work, helpers recruited and not yet asking
    std::atomic<int> m_helpers {0};
};

// Walks the folder open on `descriptor` (which it owns) depth first and returns what its files
// occupy. With `share`, folders not yet entered are handed out while other walkers want work.
qint64 walkFolder(int descriptor, SharedWalk *share, size_t root)
{
    qint64 total = 0;
    std::vector<Level> levels(1);
    if (!readLevel(levels.front(), descriptor, total))
        return 0;
    int foldersRead = 1;
    size_t handFrom = 0;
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
            handFrom = std::min(handFrom, levels.size());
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
        if (share != nullptr && ++foldersRead >= inlineFolders)
            share->offer(levels, handFrom, root);
    }
    return total;
}

} // namespace

qint64 allocatedTreeSize(const QString &path, int threads)
{
    return allocatedTreeSizes(QStringList {path}, threads).value(0);
}

QList<qint64> allocatedTreeSizes(const QStringList &paths, int threads)
{
    std::vector<QByteArray> roots;
    roots.reserve(size_t(paths.size()));
    for (const QString &path : paths)
        roots.push_back(QFile::encodeName(path));
    const bool borrowsSpareCores = threads == spareCores;
    const int helperLimit = (borrowsSpareCores ? coreCount() : threads) - 1;
    QList<qint64> sizes;
    sizes.reserve(paths.size());
    if (helperLimit <= 0 || roots.empty()) {
        for (const QByteArray &root : roots)
            sizes.append(measureRoot(root, nullptr, 0));
        return sizes;
    }
    const auto walk = std::make_shared<SharedWalk>(std::move(roots), helperLimit, borrowsSpareCores);
    for (const qint64 size : walk->run())
        sizes.append(size);
    return sizes;
}

} // namespace kestrune::platform
