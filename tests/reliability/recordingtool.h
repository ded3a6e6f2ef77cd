#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kestrune::test {

// A stand-in tool (a shell script) that records each call in `log`: the argument count, then every
// argument, each NUL-terminated, so that any argument comes back exactly as it was given.
QByteArray recordingTool(const QString &log);

// The calls recordingTool() wrote to `log`, each as its argument vector.
QList<QStringList> recordedCalls(const QString &log);

} // namespace kestrune::test
