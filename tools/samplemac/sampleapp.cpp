// The executable of the sample Mac's startable applications: it does nothing but stay alive until it
// is asked to quit, so that Kestrune finds it running. SIGTERM (the polite request), SIGINT and SIGHUP
// end it. Built with KESTRUNE_SAMPLE_APP_IGNORES_TERMINATE it shrugs off SIGTERM, like an application
// that refuses to quit; Ctrl+C (SIGINT), SIGHUP or SIGKILL still end it.
#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

int main(int argc, char *argv[])
{
    sigset_t awaited;
    sigemptyset(&awaited);
    sigaddset(&awaited, SIGINT);
    sigaddset(&awaited, SIGHUP);
#ifdef KESTRUNE_SAMPLE_APP_IGNORES_TERMINATE
    std::signal(SIGTERM, SIG_IGN);
#else
    sigaddset(&awaited, SIGTERM);
#endif
    sigprocmask(SIG_BLOCK, &awaited, nullptr);

    const char *name = argc > 0 && argv[0] ? argv[0] : "sample application";
    if (const char *slash = std::strrchr(name, '/'))
        name = slash + 1;
    // Printed only once the signals are set up: whoever waits for this line may send them.
    std::printf("%s is running as process %d.\n", name, int(getpid()));
    std::fflush(stdout);

    int received = 0;
    while (sigwait(&awaited, &received) != 0) { }
    return 0;
}
