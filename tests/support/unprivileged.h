#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace kestrune::test {

struct ChildResult
{
    int exitCode = -1;
    QByteArray output; // standard output
    QByteArray errors; // standard error
};

// Runs a scenario of this test binary (KESTRUNE_TEST_SCENARIO) in a child process that, when the
// tests run as root, drops to the unprivileged user "nobody" before it starts. Root reads
// everything, so refused permissions can only be seen from such a child.
ChildResult runUnprivileged(const QString &scenario, const QStringList &arguments,
                            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());

// Makes `process`, when it starts, drop to the user "nobody" before it runs its program (when the
// tests run as root; otherwise it runs as the current user). For running another program, such as
// kestrune-cli, without rights.
void runAsUnprivilegedUser(QProcess &process);

// The user and group ids the child runs as.
unsigned unprivilegedUserId();
unsigned unprivilegedGroupId();

} // namespace kestrune::test
