/*
 * Writes and reads back one log format, so the script and the parser must change together.
 */
#include "recordingtool.h"

#include <QFile>

namespace kestrune::test {

QByteArray recordingTool(const QString &log)
{
    return "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" >> '" + QFile::encodeName(log) + "'\n";
}

QList<QStringList> recordedCalls(const QString &log)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> words = file.readAll().split('\0');
    QList<QStringList> calls;
    // The final NUL leaves an empty last word, which `i + 1` skips: "1\0a\0" splits into "1", "a"
    // and "", one call.
    for (qsizetype i = 0; i + 1 < words.size();) {
        const int count = words.at(i++).toInt();
        QStringList call;
        for (int n = 0; n < count && i < words.size(); ++n)
            call.append(QString::fromUtf8(words.at(i++)));
        calls.append(call);
    }
    return calls;
}

} // namespace kestrune::test
