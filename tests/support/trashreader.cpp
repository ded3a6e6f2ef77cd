/*
 * Reads a Trash folder back for the tests, straight from the records under "info", so that a test
 * can compare them with what it trashed. hasTrashEntryFor searches the list trashEntries has just
 * parsed, while trashList asks an external program instead. No result is kept between calls, so a
 * change on disk shows at the next one.
 */
#include "support/trashreader.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace kestrune::test {

QList<TrashEntry> trashEntries(const QString &trashFolder)
{
    QList<TrashEntry> entries;
    const QDir info(trashFolder + u"/info"_s);
    for (const QString &file : info.entryList({u"*.trashinfo"_s}, QDir::Files | QDir::Hidden | QDir::System)) {
        QFile record(info.filePath(file));
        if (!record.open(QIODevice::ReadOnly))
            continue;
        TrashEntry entry;
        entry.name = file.chopped(int(qstrlen(".trashinfo")));
        // Percent-decoding works on bytes and comes before the file name decoding, so a character
        // written as "%C3%A9" is whole again when it is decoded.
        for (const QByteArray &line : record.readAll().split('\n')) {
            if (line.startsWith("Path="))
                entry.recordedPath = QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(5)));
            else if (line.startsWith("DeletionDate="))
                entry.deletionDate = QString::fromLatin1(line.mid(13));
        }
        entries.append(entry);
    }
    return entries;
}

bool hasTrashEntryFor(const QString &trashFolder, const QString &recordedPath)
{
    for (const TrashEntry &entry : trashEntries(trashFolder)) {
        if (entry.recordedPath == recordedPath)
            return true;
    }
    return false;
}

bool isPresent(const QString &path)
{
    struct stat status = {};
    // An lstat that fails for another reason, such as a folder that may not be searched, also
    // reads as absent.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

QString homeTrashFolder()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + u"/Trash"_s;
}

std::optional<QString> trashList(const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(u"trash-list"_s, QStringList {});
    // A program that cannot be started fails the wait as well. A nonzero exit code is still a
    // normal exit, so its output is returned.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString realFolder(const QString &folder)
{
    return QFileInfo(folder).canonicalFilePath();
}

} // namespace kestrune::test
