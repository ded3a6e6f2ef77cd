#pragma once

#include "platform/processtable.h"

#include <chrono>

#include <QList>

#include <qcoro/qcorotask.h>

namespace kestrune {

struct InstalledApp;

namespace RunningAppService {

// The pause between two checks while waiting for an application to quit.
inline constexpr std::chrono::milliseconds quitPollInterval {200};

// The running instances launched from the application's bundle, matched by the bundle's location
// (links resolved, "." and ".." removed), in the order the system lists them. UI thread.
QList<platform::RunningProcess> runningInstances(const InstalledApp &app);

// Asks every instance to quit (never forces it), then waits up to `timeout` for all of them to go,
// checking every quitPollInterval without blocking the UI thread. True when none is left.
QCoro::Task<bool> quit(const InstalledApp &app, std::chrono::milliseconds timeout);

// How long a forced end may take before it counts as failed.
inline constexpr std::chrono::milliseconds forceQuitTimeout {3000};

// Ends every instance at once (the user's explicit choice after quit() failed), then waits up to
// `timeout` for all of them to go, as quit() does. True when none is left.
QCoro::Task<bool> forceQuit(const InstalledApp &app, std::chrono::milliseconds timeout);

} // namespace RunningAppService

} // namespace kestrune
