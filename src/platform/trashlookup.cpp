/*
 * Answers from the trash records alone, without checking that the items still exist: it goes
 * through the ".trashinfo" files, newest first, and stops at the first whose decoded path matches.
 */
#include "platform/trashlookup.h"

#include "platform/trash.h"

#include <QDir>
#include <QFile>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

namespace {

// A record is a few lines; anything much larger is no record of ours or anyone's.
constexpr qint64 maximumRecordSize = 64 * 1024;

} // namespace

bool isInHomeTrash(const QString &originalPath)
{
    const QDir info(currentTrashOwner().dataHome + u"/Trash/info"_s);
    const QStringList records = info.entryList({u"*.trashinfo"_s}, QDir::Files | QDir::Hidden, QDir::Time);
    for (const QString &name : records) {
        QFile record(info.filePath(name));
        if (record.size() > maximumRecordSize || !record.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = record.read(maximumRecordSize);
        for (const QByteArray &line : text.split('\n')) {
            if (!line.startsWith("Path="))
                continue;
            // The stored path is percent-encoded, so "Path=/a%20b" compares equal to "/a b".
            if (QUrl::fromPercentEncoding(line.mid(5).trimmed()) == originalPath)
                return true;
            // Only the first "Path=" line of a record counts.
            break;
        }
    }
    return false;
}

} // namespace kestrune::platform
