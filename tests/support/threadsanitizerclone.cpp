// Linked into the tests only in ThreadSanitizer builds.
//
// Qt 6.4 starts processes with clone(CLONE_VM | CLONE_VFORK): the child runs in the parent's
// memory until it execs. ThreadSanitizer's clone interceptor then resets its own state for the
// child, in that shared memory, so the parent forgets what it knew about the order of its
// threads' accesses and reports races that are none after every process start. (Later Qt
// versions do not use vfork under sanitizers.) This clone() takes precedence over the
// interceptor and turns such a call into a fork(), which ThreadSanitizer models properly; the
// child runs the same function, and the parent gets the process's pidfd when one was asked for.

#include <csignal>
#include <cstdarg>

#include <dlfcn.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" int clone(int (*function)(void *), void *stack, int flags, void *argument, ...) noexcept
{
    va_list rest;
    va_start(rest, argument);
    int *parentTid = va_arg(rest, int *);
    void *tls = va_arg(rest, void *);
    int *childTid = va_arg(rest, int *);
    va_end(rest);

    constexpr int vforkLike = CLONE_VM | CLONE_VFORK;
    const bool startsAProcess = (flags & vforkLike) == vforkLike && (flags & CSIGNAL) == SIGCHLD
        && (flags & ~(vforkLike | CLONE_PIDFD | CSIGNAL)) == 0;
    if (!startsAProcess) {
        using Clone = int (*)(int (*)(void *), void *, int, void *, ...);
        static const auto next = reinterpret_cast<Clone>(::dlsym(RTLD_NEXT, "clone"));
        return next(function, stack, flags, argument, parentTid, tls, childTid);
    }
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
        ::_exit(function(argument));
    if (flags & CLONE_PIDFD) {
        // The child is not reaped before its pidfd is read, so the id cannot name another process.
        const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (pidfd < 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return -1;
        }
        *parentTid = pidfd;
    }
    return pid;
}
