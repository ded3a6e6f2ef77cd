/*
 * Lists the processes of the effective user from /proc and sends signals to them. A process is
 * identified by its id together with its start time: the listing records both, and sendSignal
 * reads the start time again and acts only when it still matches, since ids are reused. The
 * executable's path comes from the "exe" link and leads to the bundle through enclosingBundle. A
 * process may end while it is being looked at, so a failed read skips that entry and the listing
 * goes on.
 */
#include "platform/processtable.h"

#include "platform/filesystem.h"
#include "platform/mainbundle.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QByteArrayList>
#include <QFile>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

namespace {

// Through syscall(): glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
int openProcessHandle(pid_t pid)
{
    // Gives a new descriptor that the caller must close, or -1 with errno set.
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

bool signalThroughHandle(int handle, int signal)
{
    return ::syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0) == 0;
}

struct DirCloser
{
    void operator()(DIR *dir) const { closedir(dir); }
};

struct StatFields
{
    char state = '?';
    quint64 startTime = 0;
};

std::optional<StatFields> readStat(qint64 pid)
{
    QFile file(u"/proc/%1/stat"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    const QByteArray line = file.read(4096);
    // The command name sits in parentheses and may itself hold ")": the fields follow the last one.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // Skips the ")" and the space after it: for "7 (a) b) S 1" the rest begins at "S".
    const QByteArrayList fields = line.mid(close + 2).split(' ');
    // After the name: state (field 3) ... start time (field 22).
    if (fields.size() < 20 || fields.at(0).isEmpty())
        return std::nullopt;
    bool ok = false;
    // The list starts at field 3, so field 22 is at index 22 - 3 = 19, and at least 20 entries are
    // needed. The value is only compared for equality, so its unit does not matter here.
    const quint64 startTime = fields.at(19).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return StatFields {fields.at(0).at(0), startTime};
}

QString executableOf(qint64 pid)
{
    std::optional<QByteArray> read = linkTargetBytes("/proc/" + QByteArray::number(pid) + "/exe");
    if (!read)
        return {};
    QByteArray target = std::move(*read);
    // The kernel marks a program file that was deleted while running; a file really named so stays.
    static const QByteArray deleted = " (deleted)";
    if (target.endsWith(deleted)) {
        struct stat status = {};
        // When nothing exists under the full name, the suffix is taken for the kernel's mark, and
        // "/opt/x (deleted)" becomes "/opt/x".
        if (::lstat(target.constData(), &status) != 0)
            target.chop(deleted.size());
    }
    return QFile::decodeName(target);
}

class ProcProcessTable final : public ProcessTable
{
public:
    QList<RunningProcess> processes() const override
    {
        QList<RunningProcess> result;
        std::unique_ptr<DIR, DirCloser> proc(opendir("/proc"));
        if (!proc)
            return result;
        const uid_t user = ::geteuid();
        while (const dirent *entry = readdir(proc.get())) {
            bool isNumber = false;
            const qint64 pid = QByteArray(entry->d_name).toLongLong(&isNumber);
            // Passes over the entries of /proc that are not processes, such as "self" or
            // "meminfo".
            if (!isNumber || pid <= 0)
                continue;
            struct stat status = {};
            const QByteArray folder = "/proc/" + QByteArray(entry->d_name);
            if (::stat(folder.constData(), &status) != 0 || status.st_uid != user)
                continue;
            const std::optional<StatFields> fields = readStat(pid);
            if (!fields)
                continue; // gone meanwhile
            RunningProcess process;
            process.processId = pid;
            // A zombie keeps its /proc folder until its parent collects it, so it is listed but
            // marked as ended.
            process.isTerminated = fields->state == 'Z' || fields->state == 'X';
            process.startTime = fields->startTime;
            process.executablePath = executableOf(pid);
            // The path is empty when the "exe" link cannot be read; the process is still listed,
            // without a bundle.
            if (!process.executablePath.isEmpty())
                process.bundlePath = enclosingBundle(process.executablePath);
            result.append(process);
        }
        return result;
    }

    bool terminate(const RunningProcess &process) override { return sendSignal(process, SIGTERM); }
    bool forceQuit(const RunningProcess &process) override { return sendSignal(process, SIGKILL); }

private:
    static bool sendSignal(const RunningProcess &process, int signal)
    {
        // kill() takes 0 and negative ids for groups of processes, and an id above INT_MAX would
        // not survive the cast to pid_t.
        if (process.processId <= 0 || process.processId > INT_MAX)
            return false;
        const pid_t pid = pid_t(process.processId);
        // Holding a pidfd pins the process: once its start time matches, the signal cannot reach a
        // newcomer that inherited the id.
        const int pidfd = openProcessHandle(pid);
        // ENOSYS means that the kernel has no pidfd_open, and kill() is used below instead. Other
        // failures, such as ESRCH for a process already gone, end here.
        if (pidfd < 0 && errno != ENOSYS)
            return false;
        // Must come after the pidfd is opened: a start time read earlier could belong to a process
        // that ended before the handle was taken.
        const std::optional<StatFields> fields = readStat(process.processId);
        bool sent = false;
        if (fields && fields->startTime == process.startTime) {
            if (pidfd >= 0)
                sent = signalThroughHandle(pidfd, signal);
            else
                sent = ::kill(pid, signal) == 0;
        }
        if (pidfd >= 0)
            ::close(pidfd);
        return sent;
    }
};

} // namespace

KESTRUNE_PLATFORM_SERVICE_DEFAULT(ProcessTable, ProcProcessTable)

} // namespace kestrune::platform
