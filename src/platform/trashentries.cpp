/*
 * Ties items that were moved to the Trash to the records kept about them, and moves them back.
 * find() scans the records of the home Trash and of the volumes of the given paths and yields
 * entries; state() and restore() read an entry's record again and compare it with the caller's
 * path, so an entry that went stale in between is noticed. All three go through openTrash() and
 * look up names relative to the descriptors it returns. restore() renames the item first and drops
 * its record last. restoreWithAuthorization() moves nothing itself: it starts the helper through
 * pkexec and turns its exit status and output into one message.
 */
#include "platform/trashentries.h"

#include "platform/fileio.h"

#include "platform/authorizedtrash.h"
#include "platform/filesystem.h"
#include "platform/posixhandle.h"
#include "platform/trash.h"
#include "platform/trash_p.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace kestrune::platform::TrashEntries {

namespace {

// The helper's own restore passes the same limit, 65536 bytes, when it reads a record, so both
// sides agree on which records are too large.
constexpr qint64 maxRecordBytes = 64 * 1024;
const QByteArray recordSuffix = ".trashinfo";

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString parentOf(const QString &path)
{
    // "/a/b" gives "/a"; "/a" (slash at 0) and a text without a slash (-1) both give "/", so a
    // loop that climbs with this function ends at "/".
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? u"/"_s : path.left(slash);
}

QString nameOf(const QString &path)
{
    return path.section(u'/', -1);
}

bool isPlainName(const QString &name)
{
    // The name is used relative to an open folder: a slash or ".." would lead out of that folder,
    // and a null character would cut the C string short.
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/') && !name.contains(QChar(u'\0'));
}

bool exists(int folderFd, const QByteArray &name)
{
    struct stat status
    { };
    // Links are not followed, so a trashed link counts as present even when its target is gone.
    return ::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// The volume's top folder for a volume's own Trash ("$topdir/.Trash-$uid", "$topdir/.Trash/$uid").
std::optional<QString> topdirOf(const QString &trashFolder)
{
    const QString name = nameOf(trashFolder);
    const QString parent = parentOf(trashFolder);
    // "/mnt/usb/.Trash-1000" gives "/mnt/usb" here, and "/mnt/usb/.Trash/1000" gives the same
    // through the check of the parent's name below.
    if (name.startsWith(u".Trash-"_s))
        return parent;
    if (nameOf(parent) == u".Trash"_s)
        return parentOf(parent);
    return std::nullopt;
}

QString homeTrashFolder()
{
    return currentTrashOwner().dataHome + u"/Trash"_s;
}

// The Trash folders of the volume that holds `path`, as the Trash names them.
QStringList volumeTrashFolders(const QString &path)
{
    QString current = parentOf(path);
    struct stat status
    { };
    // The item has left its place and its folders may be gone too, so this climbs to the nearest
    // ancestor that still exists.
    while (::stat(encoded(current).constData(), &status) != 0) {
        if (current == u"/"_s)
            return {};
        current = parentOf(current);
    }
    // Links are resolved before the climb because parentOf() only cuts text: the textual parent of
    // a link may lie on another volume than the folder it leads to.
    current = resolvedPath(current);
    const dev_t device = status.st_dev;
    // Climbs while the parent is on the same device, which ends at the volume's top. From
    // "/mnt/usb/docs" it reaches "/mnt/usb" and stops there when "/mnt" has another device number.
    while (current != u"/"_s) {
        struct stat up
        { };
        if (::stat(encoded(parentOf(current)).constData(), &up) != 0 || up.st_dev != device)
            break;
        current = parentOf(current);
    }
    // The root becomes an empty text so that the names below start with one slash, as in
    // "/.Trash-1000", and not with two.
    const QString base = current == u"/"_s ? QString() : current;
    const QString uid = QString::number(::geteuid());
    return {base + u"/.Trash/"_s + uid, base + u"/.Trash-"_s + uid};
}

struct Record
{
    QString path;
    QDateTime deletionDate;
};

std::optional<Record> parseRecord(const QByteArray &text, const QString &trashFolder)
{
    const std::optional<QString> path = recordedPath(text, trashFolder);
    if (!path)
        return std::nullopt;
    Record record {*path, {}};
    // A missing or unreadable date leaves deletionDate invalid rather than rejecting the record;
    // find() is the one that drops such records.
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith("DeletionDate="))
            record.deletionDate = QDateTime::fromString(QString::fromLatin1(line.mid(13)).trimmed(), Qt::ISODate);
    }
    return record;
}

// The record of the entry, when it is a plain file of the Trash's "info" folder.
std::optional<QByteArray> readRecord(int infoFd, const QByteArray &name)
{
    return readSmallFile(infoFd, name + recordSuffix, maxRecordBytes);
}

// Both spellings of the location: as the caller named it, and with its folder's links resolved.
bool namesItem(const QString &recorded, const QString &originalPath)
{
    if (recorded == originalPath)
        return true;
    const QString parent = resolvedPath(parentOf(originalPath));
    // With "/home/u/link" leading to "/data", the path "/home/u/link/a" also matches a record of
    // "/data/a". Only the folder is resolved, never the last name, since the item itself may be a
    // link.
    return recorded == (parent == u"/"_s ? QString() : parent) + u'/' + nameOf(originalPath);
}

struct OpenTrash
{
    PosixHandle trash;
    PosixHandle info;
    PosixHandle files;
};

std::optional<OpenTrash> openTrash(const QString &trashFolder)
{
    OpenTrash opened;
    opened.trash.reset(::open(encoded(trashFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status
    { };
    // The owner is read from the open descriptor, not from the path, so the folder that is checked
    // is the one used from here on.
    if (!opened.trash.isValid() || ::fstat(opened.trash.get(), &status) != 0 || status.st_uid != ::geteuid())
        return std::nullopt;
    // Opened relative to the checked folder, so "info" and "files" belong to the same Trash even
    // if its path is renamed meanwhile.
    opened.info.reset(::openat(opened.trash.get(), "info", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    opened.files.reset(::openat(opened.trash.get(), "files", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.info.isValid() || !opened.files.isValid())
        return std::nullopt;
    return opened;
}

bool somethingAt(const QString &path)
{
    return statusError(path, false) == 0;
}

RestoreOutcome refusedRestore(const QString &originalPath, const QString &reason, bool skipped,
                              bool needsAuthorization = false)
{
    // The reason completes the sentence after "because", so callers pass a clause without a final
    // full stop. Both texts go in with one arg() call, which leaves a "%2" inside a file name
    // untouched.
    const QString text = u"\u201C%1\u201D couldn\u2019t be put back because %2."_s;
    return RestoreOutcome {false, text.arg(nameOf(originalPath), reason), needsAuthorization, skipped};
}

} // namespace

int removeRecord(int infoFd, const QByteArray &entryName)
{
    if (::unlinkat(infoFd, (entryName + recordSuffix).constData(), 0) != 0)
        return errno;
    ::fsync(infoFd);
    // The result of the sync is not reported: 0 means that the record is unlinked, not that the
    // removal has reached the disk.
    return 0;
}

std::optional<QString> recordedPath(const QByteArray &record, const QString &trashFolder)
{
    const QList<QByteArray> lines = record.split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != "[Trash Info]")
        return std::nullopt;
    for (const QByteArray &line : lines) {
        if (!line.startsWith("Path="))
            continue;
        // Percent escapes stand for bytes of the file name, so they are undone before the bytes
        // are decoded to text. The first Path line decides; later ones are not looked at.
        const QString path = QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(5).trimmed()));
        if (path.isEmpty() || path.contains(QChar(u'\0')))
            return std::nullopt;
        if (path.startsWith(u'/'))
            return QDir::cleanPath(path);
        // A relative path counts from the volume's top: "docs/a.txt" in "/mnt/usb/.Trash-1000"
        // names "/mnt/usb/docs/a.txt". The home Trash has no such top, so a relative path there is
        // no valid record.
        const std::optional<QString> topdir = topdirOf(trashFolder);
        if (!topdir)
            return std::nullopt;
        return QDir::cleanPath((*topdir == u"/"_s ? QString() : *topdir) + u'/' + path);
    }
    return std::nullopt;
}

QList<std::optional<Entry>> find(const QStringList &originalPaths, const QDateTime &since)
{
    QList<std::optional<Entry>> found(originalPaths.size());
    // Runs parallel to found; a date has a meaning only where found holds an entry at the same
    // index.
    QList<QDateTime> foundDates(originalPaths.size());
    if (originalPaths.isEmpty())
        return found;
    // Records keep whole seconds.
    const QDateTime from = since.addMSecs(-since.time().msec());
    QStringList folders {homeTrashFolder()};
    for (const QString &path : originalPaths) {
        for (const QString &folder : volumeTrashFolders(path)) {
            // Paths on one volume share their Trash folders, so each folder is scanned once and
            // its records are compared with all the paths.
            if (!folders.contains(folder))
                folders.append(folder);
        }
    }
    for (const QString &folder : std::as_const(folders)) {
        const std::optional<OpenTrash> trash = openTrash(folder);
        if (!trash)
            continue;
        const std::optional<QList<DirectoryEntry>> records = listDirectory(folder + u"/info"_s, true);
        if (!records)
            continue;
        for (const DirectoryEntry &record : *records) {
            const QByteArray recordName = encoded(record.name);
            // "a.txt.trashinfo" belongs to the entry "a.txt"; a file called just ".trashinfo"
            // would give an empty entry name and is passed over.
            if (!recordName.endsWith(recordSuffix) || recordName.size() == recordSuffix.size())
                continue;
            const QByteArray name = recordName.chopped(recordSuffix.size());
            const std::optional<QByteArray> text = readRecord(trash->info.get(), name);
            if (!text)
                continue;
            const std::optional<Record> parsed = parseRecord(*text, folder);
            // An item trashed at 10:00:05.700 is recorded as 10:00:05 and still passes, because
            // the start time was cut to the whole second as well.
            if (!parsed || !parsed->deletionDate.isValid() || parsed->deletionDate < from)
                continue;
            if (!exists(trash->files.get(), name))
                continue;
            for (qsizetype index = 0; index < originalPaths.size(); ++index) {
                if (!namesItem(parsed->path, originalPaths.at(index)))
                    continue;
                // Only a strictly newer find is kept: of two records with the same second, the one
                // listed later wins.
                if (found.at(index) && foundDates.at(index) > parsed->deletionDate)
                    continue;
                found[index] = Entry {folder, QFile::decodeName(name)};
                foundDates[index] = parsed->deletionDate;
            }
        }
    }
    return found;
}

// The Trash is asked first, so the answer is inTrash even when something new stands at the
// original path. Any failure on the way, such as a Trash that can't be opened or a record that
// names another path, falls through to the check of the original path.
State state(const Entry &entry, const QString &originalPath)
{
    if (isPlainName(entry.name)) {
        if (const std::optional<OpenTrash> trash = openTrash(entry.trashFolder)) {
            const QByteArray name = encoded(entry.name);
            const std::optional<QByteArray> record = readRecord(trash->info.get(), name);
            const std::optional<QString> path = record ? recordedPath(*record, entry.trashFolder) : std::nullopt;
            if (path && namesItem(*path, originalPath) && exists(trash->files.get(), name))
                return State::inTrash;
        }
    }
    return somethingAt(originalPath) ? State::restored : State::gone;
}

RestoreOutcome restore(const Entry &entry, const QString &originalPath)
{
    // Recorded paths are cleaned too, so "/a//b/" has to become "/a/b" before the two are
    // compared. The messages keep the caller's spelling.
    const QString cleanOriginal = QDir::cleanPath(originalPath);
    if (!originalPath.startsWith(u'/') || !isPlainName(nameOf(cleanOriginal)) || !isPlainName(entry.name))
        return refusedRestore(originalPath, u"its original location is not a plain absolute path"_s, false);
    const std::optional<OpenTrash> trash = openTrash(entry.trashFolder);
    const QByteArray name = encoded(entry.name);
    const std::optional<QByteArray> record = trash ? readRecord(trash->info.get(), name) : std::nullopt;
    const std::optional<QString> recorded = record ? recordedPath(*record, entry.trashFolder) : std::nullopt;
    // The entry's name may have been reused for another item since it was found, so the record
    // must still name this path before anything moves.
    if (!recorded || !namesItem(*recorded, cleanOriginal) || !exists(trash->files.get(), name)) {
        if (somethingAt(cleanOriginal))
            return refusedRestore(originalPath, u"it is no longer in the Trash, and something is at its place"_s, true);
        return refusedRestore(originalPath, u"it is no longer in the Trash"_s, true);
    }

    const QString parentPath = parentOf(cleanOriginal);
    // O_PATH needs no read permission on the folder itself, so a folder that can be written but
    // not listed still works. Such a descriptor can't be synced, which is why the folder is opened
    // a second time after the rename.
    const PosixHandle parent(::open(encoded(parentPath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isValid()) {
        if (errno == ENOENT || errno == ENOTDIR)
            return refusedRestore(originalPath, u"its folder \u201C%1\u201D no longer exists"_s.arg(parentPath), true);
        return refusedRestore(originalPath, u"its folder can\u2019t be reached (%1)"_s.arg(qt_error_string(errno)),
                              false, errno == EACCES || errno == EPERM);
    }
    // Checked on the open descriptor that the rename then uses, so a link swapped in after this
    // point has no effect on where the item goes.
    if (!isReachedAsNamed(parent.get(), parentPath)) {
        const QString reason = u"its folder \u201C%1\u201D is reached through a link that leads elsewhere"_s;
        return refusedRestore(originalPath, reason.arg(parentPath), false);
    }
    const QByteArray target = encoded(nameOf(cleanOriginal));
    // The rename itself refuses a taken name. A separate check beforehand would leave a gap in
    // which something could appear there and be overwritten.
    const int error = trashsteps::renameWithoutReplacing(trash->files.get(), name, parent.get(), target);
    switch (error) {
    case 0:
        break;
    case EEXIST:
    case ENOTEMPTY:
        return refusedRestore(originalPath, u"something else is at its original location now"_s, true);
    case EACCES:
    case EPERM:
        return refusedRestore(originalPath, u"you don\u2019t have permission to put it there"_s, false, true);
    case EXDEV:
        return refusedRestore(originalPath, u"its original location is on another volume now"_s, false);
    default:
        return refusedRestore(originalPath, u"of an error: %1"_s.arg(qt_error_string(error)), false);
    }
    // The item is back; its name there and the record's removal survive a crash as well.
    if (const PosixHandle sync(::open(encoded(parentPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        sync.isValid())
        ::fsync(sync.get());
    ::fsync(trash->files.get());
    // Last, so that a rename that fails leaves the entry with its record. If the removal fails,
    // the item is back all the same, and find() skips a record without a file in "files".
    removeRecord(trash->info.get(), name);
    return RestoreOutcome {true, QString(), false, false};
}

std::optional<QString> restoreWithAuthorization(const QList<std::pair<Entry, QString>> &items)
{
    if (items.isEmpty())
        return std::nullopt;
    const QString pkexec = QStandardPaths::findExecutable(u"pkexec"_s);
    const std::optional<QString> helper = authorizationHelperPath();
    if (pkexec.isEmpty() || !helper)
        return u"Administrator rights are needed to put these items back, and no authorisation helper is installed."_s;
    QStringList arguments {*helper, u"--restore"_s, u"--"_s};
    const QString home = homeTrashFolder();
    for (const auto &[entry, originalPath] : items) {
        // The helper takes entries from the caller's own home Trash only.
        if (entry.trashFolder != home)
            continue;
        arguments << entry.name << originalPath;
    }
    // Three arguments are the fixed ones alone, so no item qualified; each item that does adds
    // two, a name and a path.
    if (arguments.size() == 3)
        return u"Only items in your home Trash can be put back with administrator rights."_s;
    QProcess process;
    process.setProgram(pkexec);
    process.setArguments(arguments);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start();
    if (!process.waitForStarted(-1))
        return u"Administrator rights are needed to put these items back, and pkexec couldn\u2019t be started."_s;
    // No time limit, because the password dialog may stay open as long as the user likes. Waiting
    // also collects the output that is read below.
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit)
        return u"Putting the items back stopped unexpectedly."_s;
    const int status = process.exitCode();
    if (status == 0)
        return std::nullopt;
    // pkexec's own codes for a dismissed dialog and for a missing authorisation; the helper's
    // run() returns only 0, 1 or 2. A 1 means that at least one item failed, while others in the
    // list may be back.
    if (status == 126 || status == 127)
        return u"Putting the items back was not authorised."_s;
    const QByteArray messages = process.readAllStandardOutput();
    // The helper ends each message with a null character; only the text before the first one is
    // shown.
    const QString first = QString::fromUtf8(messages.left(messages.indexOf('\0')));
    if (!first.isEmpty())
        return first;
    // Usage errors write nothing to standard output, so the first line of standard error is used,
    // and the bare exit code if that is empty too.
    const QString reason = QString::fromLocal8Bit(process.readAllStandardError()).section(u'\n', 0, 0).trimmed();
    return u"Putting the items back failed (%1)."_s.arg(reason.isEmpty() ? QString::number(status) : reason);
}

} // namespace kestrune::platform::TrashEntries
