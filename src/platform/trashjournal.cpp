#include "platform/trashjournal_p.h"

#include "platform/fileio.h"

#include <atomic>
#include <cerrno>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune::platform::trashsteps {

namespace {

constexpr char journalPrefix[] = ".kestrune-moving-";
constexpr int maxJournalAttempts = 100;
// Far more than any batch writes; a larger file is not one of ours.
constexpr off_t maxJournalBytes = 64 * 1024 * 1024;

std::optional<QByteArray> readAll(int fd, off_t size)
{
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t result = ::read(fd, data.data() + done, size_t(data.size() - done));
        if (result < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (result == 0)
            break;
        done += result;
    }
    data.truncate(done);
    return data;
}

// Each entry is three fields, each ending in a NUL byte: the inode in decimal, the name, the path.
QByteArray encodedEntries(const QList<MoveJournal::Entry> &entries)
{
    QByteArray data;
    for (const MoveJournal::Entry &entry : entries)
        data += QByteArray::number(quint64(entry.inode)) + '\0' + entry.name + '\0' + entry.originalPath + '\0';
    return data;
}

QList<MoveJournal::Entry> decodedEntries(const QByteArray &data)
{
    QList<MoveJournal::Entry> entries;
    const QList<QByteArray> fields = data.split('\0');
    // The last field is what follows the last NUL: empty in a whole journal, a torn entry otherwise.
    for (qsizetype i = 0; i + 3 < fields.size(); i += 3) {
        bool ok = false;
        const quint64 inode = fields.at(i).toULongLong(&ok, 10);
        const QByteArray &name = fields.at(i + 1);
        const QByteArray &path = fields.at(i + 2);
        if (!ok || name.isEmpty() || name.contains('/') || name == "." || name == ".." || !path.startsWith('/'))
            continue;
        entries.append(MoveJournal::Entry {ino_t(inode), name, path});
    }
    return entries;
}

enum class EntryState { settled, swept, open };

// What to do with one entry of a dead batch's journal.
EntryState settle(const Folders &folders, unsigned ownerId, const MoveJournal::Entry &entry)
{
    const QByteArray infoName = entry.name + ".trashinfo";
    struct stat record = {};
    if (::fstatat(folders.info.get(), infoName.constData(), &record, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? EntryState::settled : EntryState::open;
    // Another record under that name now, not the one the batch wrote.
    if (!S_ISREG(record.st_mode) || record.st_ino != entry.inode || record.st_uid != uid_t(ownerId))
        return EntryState::settled;
    struct stat moved = {};
    if (::fstatat(folders.files.get(), entry.name.constData(), &moved, AT_SYMLINK_NOFOLLOW) == 0)
        return EntryState::settled; // the item came
    if (errno != ENOENT)
        return EntryState::open;
    // Where the item went, if not into the Trash, is not known: its record is left as it is.
    struct stat original = {};
    if (::lstat(entry.originalPath.constData(), &original) != 0)
        return errno == ENOENT || errno == ENOTDIR ? EntryState::settled : EntryState::open;
    if (::unlinkat(folders.info.get(), infoName.constData(), 0) != 0)
        return errno == ENOENT ? EntryState::settled : EntryState::open;
    return EntryState::swept;
}

} // namespace

MoveJournal::MoveJournal(int trashFd) : m_trashFd(trashFd)
{
    static std::atomic<unsigned> counter {0};
    for (int attempt = 0; attempt < maxJournalAttempts; ++attempt) {
        const QByteArray name = journalPrefix + QByteArray::number(qint64(::getpid())) + '-'
            + QByteArray::number(counter.fetch_add(1, std::memory_order_relaxed));
        PosixHandle file(::openat(trashFd, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.isValid()) {
            if (errno == EEXIST)
                continue;
            return;
        }
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            ::unlinkat(trashFd, name.constData(), 0);
            return;
        }
        // A sweep may have taken the fresh, empty journal for a dead one between its creation and
        // the lock.
        struct stat status = {};
        if (::fstat(file.get(), &status) != 0 || status.st_nlink == 0)
            continue;
        m_name = name;
        m_file = std::move(file);
        return;
    }
}

MoveJournal::~MoveJournal() = default;

bool MoveJournal::add(const QList<Entry> &entries)
{
    return isValid() && writeFully(m_file.get(), encodedEntries(entries));
}

int MoveJournal::flush()
{
    if (!isValid())
        return EBADF;
    if (::fdatasync(m_file.get()) != 0)
        return errno;
    if (!m_nameDurable) {
        if (::fsync(m_trashFd) != 0)
            return errno;
        m_nameDurable = true;
    }
    return 0;
}

void MoveJournal::remove()
{
    if (!isValid())
        return;
    ::unlinkat(m_trashFd, m_name.constData(), 0);
    m_file.close();
}

void MoveJournal::sweep(const Folders &folders, unsigned ownerId)
{
    const int listFd = ::openat(folders.trash.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    const std::unique_ptr<DIR, int (*)(DIR *)> listing(::fdopendir(listFd), &::closedir);
    if (!listing) {
        ::close(listFd);
        return;
    }
    QList<QByteArray> journals;
    while (const dirent *entry = ::readdir(listing.get())) {
        const QByteArray name(entry->d_name);
        if (name.startsWith(journalPrefix))
            journals.append(name);
    }

    bool swept = false;
    for (const QByteArray &name : std::as_const(journals)) {
        // Non-blocking: a FIFO laid under that name must not hold the program up.
        const PosixHandle file(
            ::openat(folders.trash.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat status = {};
        if (!file.isValid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)
            || status.st_uid != uid_t(ownerId) || status.st_nlink != 1 || status.st_size > maxJournalBytes)
            continue;
        // Its batch is still at work.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat named = {};
        if (::fstatat(folders.trash.get(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0
            || named.st_ino != status.st_ino || named.st_dev != status.st_dev)
            continue;
        const std::optional<QByteArray> data = readAll(file.get(), status.st_size);
        if (!data)
            continue;
        bool settled = true;
        for (const Entry &entry : decodedEntries(*data)) {
            switch (settle(folders, ownerId, entry)) {
            case EntryState::settled:
                break;
            case EntryState::swept:
                swept = true;
                break;
            case EntryState::open:
                settled = false;
                break;
            }
        }
        if (settled)
            ::unlinkat(folders.trash.get(), name.constData(), 0);
    }
    if (swept)
        ::fsync(folders.info.get());
}

} // namespace kestrune::platform::trashsteps
