#include "removal/runningappservice.h"

#include "catalogue/installedapp.h"
#include "platform/continuousclock.h"
#include "platform/filesystem.h"

#include <qcoro/qcorotimer.h>

namespace kestrune::RunningAppService {

namespace {

QList<platform::RunningProcess> instancesOfBundle(const QString &bundlePath)
{
    const QString wanted = platform::resolvedPath(bundlePath);
    QList<platform::RunningProcess> instances;
    for (const platform::RunningProcess &process : platform::ProcessTable::instance().processes()) {
        if (process.isTerminated || !process.bundlePath)
            continue;
        if (platform::resolvedPath(*process.bundlePath) == wanted)
            instances.append(process);
    }
    return instances;
}

// Asks (or, when `force`, makes) every instance quit, then waits for them to go.
QCoro::Task<bool> endInstances(QString bundlePath, std::chrono::milliseconds timeout, bool force)
{
    const QList<platform::RunningProcess> instances = instancesOfBundle(bundlePath);
    if (instances.isEmpty())
        co_return true;
    for (const platform::RunningProcess &process : instances) {
        if (force)
            platform::ProcessTable::instance().forceQuit(process);
        else
            platform::ProcessTable::instance().terminate(process);
    }

    const auto deadline = platform::ContinuousClock::now() + timeout;
    while (true) {
        if (platform::ContinuousClock::now() < deadline) {
            if (instancesOfBundle(bundlePath).isEmpty())
                co_return true;
            // A pause cut short (the task being cancelled) just leads to the next check.
            // A named task: g++ 12 destroys a temporary twice when it dies inside the co_await expression.
            QCoro::Task<> pause = QCoro::sleepFor(quitPollInterval);
            co_await std::move(pause);
        } else {
            co_return instancesOfBundle(bundlePath).isEmpty();
        }
    }
}

} // namespace

QList<platform::RunningProcess> runningInstances(const InstalledApp &app)
{
    return instancesOfBundle(app.path);
}

QCoro::Task<bool> quit(const InstalledApp &app, std::chrono::milliseconds timeout)
{
    const bool gone = co_await endInstances(app.path, timeout, false);
    co_return gone;
}

QCoro::Task<bool> forceQuit(const InstalledApp &app, std::chrono::milliseconds timeout)
{
    const bool gone = co_await endInstances(app.path, timeout, true);
    co_return gone;
}

} // namespace kestrune::RunningAppService
