#pragma once

#include <QByteArray>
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

// The user and group ids the child runs as.
unsigned unprivilegedUserId();
unsigned unprivilegedGroupId();

} // namespace kestrune::test
