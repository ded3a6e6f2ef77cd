#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kestrune::cli {

// Exit statuses of kestrune-cli.
enum ExitStatus { success = 0, hadFailures = 1, usageError = 2 };

struct CliCommand
{
    QString name;
    QString synopsis; // the arguments after the name
    QString summary;
    // Runs the command with the arguments after its name; empty while the command is not built.
    std::function<QCoro::Task<int>(const QStringList &arguments)> run;
};

// Every command, in the order of the help text.
const QList<CliCommand> &commands();

// Prints a one-line message on stderr and returns usageError.
int usage(const QString &message);

} // namespace kestrune::cli
