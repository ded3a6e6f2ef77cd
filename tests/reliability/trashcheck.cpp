/*
 * Finds what left a folder and checks that it arrived in the Trash unharmed. The list from
 * movedItems goes to checkMovedIntoTrash together with the same folder and `before` snapshot,
 * while checkTrashIsWhole looks at the Trash alone. The checks gather every problem instead of
 * stopping at the first.
 */
#include "trashcheck.h"

#include "support/trashreader.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QSet>

using namespace Qt::StringLiterals;

namespace kestrune::test {

QStringList movedItems(const QString &folder, const Snapshot &before, const Snapshot &after)
{
    QStringList moved;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // The empty key is the folder itself.
        if (it.key().isEmpty() || after.contains(it.key()))
            continue;
        const qsizetype slash = it.key().lastIndexOf('/');
        // Lists the topmost item only: if "a" and "a/b" are both gone, "a/b" is skipped because
        // its parent "a" is gone too.
        if (slash < 0 || after.contains(it.key().left(slash)))
            moved.append(folder + u'/' + QFile::decodeName(it.key()));
    }
    return moved;
}

QStringList checkMovedIntoTrash(const QString &folder, const Snapshot &before, const QStringList &moved,
                                const QString &trashFolder)
{
    QStringList problems;
    const QList<TrashEntry> entries = trashEntries(trashFolder);
    for (const QString &path : moved) {
        const auto entry = std::find_if(entries.cbegin(), entries.cend(),
                                        [&](const TrashEntry &e) { return e.recordedPath == path; });
        if (entry == entries.cend()) {
            problems.append(u"not in the Trash: "_s + path);
            continue;
        }
        // The 1 is for the slash, so `folder` must not end in one: "/t/lib/a/b" below "/t/lib"
        // gives "a/b".
        const Snapshot original = subtree(before, QFile::encodeName(path.mid(folder.size() + 1)));
        const Snapshot trashed = snapshotTree(trashFolder + u"/files/"_s + entry->name);
        if (original != trashed)
            problems.append(path + u" is not as it was:\n  "_s + differences(original, trashed).join(u"\n  "_s));
    }
    return problems;
}

QStringList checkTrashIsWhole(const QString &trashFolder)
{
    QStringList problems;
    QSet<QString> recorded;
    for (const TrashEntry &entry : trashEntries(trashFolder)) {
        recorded.insert(entry.name);
        if (entry.recordedPath.isEmpty())
            problems.append(u"a record without a path: "_s + entry.name);
        // A snapshot is empty only if the item itself cannot be found or reached, so a dangling
        // link counts as present.
        if (snapshotTree(trashFolder + u"/files/"_s + entry.name).isEmpty())
            problems.append(u"a record without its item: "_s + entry.name);
    }
    const QDir files(trashFolder + u"/files"_s);
    // System brings in dangling links, FIFOs, sockets and devices, which entryList() would
    // otherwise leave out.
    for (const QString &name : files.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!recorded.contains(name))
            problems.append(u"an item without its record: "_s + name);
    }
    return problems;
}

} // namespace kestrune::test
