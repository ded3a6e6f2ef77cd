#pragma once

#include "platform/service.h"

#include <optional>

#include <QList>
#include <QString>

namespace kestrune::platform {

// One process as the workspace lists running applications.
struct RunningProcess
{
    qint64 processId = 0;
    // Where its program file is (or was, when the file has since been deleted); empty when unknown.
    QString executablePath;
    // The nearest ".app" folder around the program; absent for programs outside a bundle.
    std::optional<QString> bundlePath;
    // It has exited and only waits for its parent to collect it.
    bool isTerminated = false;
    // Clock ticks from boot to its start: tells a process apart from a later one with the same id.
    quint64 startTime = 0;
};

// The running processes of the current user, the polite request to quit, and the forced end the user
// may choose when an application refuses.
class ProcessTable
{
    KESTRUNE_PLATFORM_SERVICE(ProcessTable)

public:
    // In the system's order (ascending process ids).
    virtual QList<RunningProcess> processes() const = 0;
    // Asks the process to quit (SIGTERM; it may refuse). False when it is gone, or when its id now
    // belongs to another process.
    virtual bool terminate(const RunningProcess &process) = 0;
    // Ends the process at once (SIGKILL), only ever after the user chose to force it; the same
    // checks as terminate().
    virtual bool forceQuit(const RunningProcess &process) = 0;
};

} // namespace kestrune::platform
