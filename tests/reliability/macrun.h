#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <QByteArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace kestrune::test {

// The environment that points Kestrune at a Mac-layout tree: the platform root, the home folder
// with its own Trash and settings.
QProcessEnvironment macEnvironment(const QString &root, const QString &home);

struct CliRun
{
    int exitCode = -1; // -1 when it crashed or was stopped
    bool timedOut = false;
    QByteArray output;
    QByteArray errors;

    // The JSON document printed on standard output; empty when there is none.
    QJsonObject json() const;
    // For failure messages.
    QString describe() const;
};

// Runs bin/kestrune-cli beside the tests with the arguments and environment, as the user "nobody"
// when asked (see runAsUnprivilegedUser). A run that takes longer than `limit` is a hang: it is
// stopped and reported as timed out.
CliRun runCli(const QStringList &arguments, const QProcessEnvironment &environment, bool unprivileged = false,
              std::chrono::milliseconds limit = std::chrono::seconds(120));

// Aborts the test process, naming the step, when the step it guards runs past its limit: a hang in
// a service then fails the test at once instead of running into CTest's timeout.
class Watchdog final
{
public:
    Watchdog(QString step, std::chrono::milliseconds limit);
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// Restores one item with Debian's trash-restore to its recorded place: the error text, or nothing
// when it was restored.
std::optional<QString> restoreWithTrashCli(const QString &originalPath, const QProcessEnvironment &environment);

// The original paths trash-list shows, or nothing when it cannot be run.
std::optional<QStringList> trashListedPaths(const QProcessEnvironment &environment);

} // namespace kestrune::test
