#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace kestrune::test {

// How one run of kestrune-cli ended and what it printed.
struct CliRun
{
    int exitCode = -1; // -1 when it crashed or did not end within a minute
    QByteArray output;
    QByteArray errors;
};

// The kestrune-cli of this build.
QString cliPath();

// This process's environment with the platform root and HOME pointed at the two folders.
QProcessEnvironment cliEnvironment(const QString &root, const QString &home);

// Runs the real kestrune-cli with the arguments under the environment, in `workingDirectory` when one
// is given, with standard input closed.
CliRun runCli(const QStringList &arguments, const QProcessEnvironment &environment,
              const QString &workingDirectory = {});

} // namespace kestrune::test
