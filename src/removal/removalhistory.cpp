/*
 * Keeps a JSON list of removals whose files went to the Trash, and puts the files of one removal
 * back by its id. Recording turns successful move results into items, then loads, extends and
 * rewrites the whole list under one lock file, which writers in other processes take too.
 * Restoring reads the list without that lock and leaves it unchanged: what became of an item is
 * asked from the Trash each time, not stored. The background variants run the same blocking
 * functions on a thread pool.
 */
#include "removal/removalhistory.h"

#include "platform/fileio.h"

#include "platform/filesystem.h"
#include "platform/pools.h"
#include "platform/posixhandle.h"
#include "platform/trash.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSet>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace kestrune::RemovalHistory {

namespace {

constexpr qint64 maxHistoryBytes = 32 * 1024 * 1024;
// The oldest removals go first: with 200 stored, record() appends one to make 201 and drops the
// one at the front.
constexpr qsizetype keptRemovals = 200;

QString folderPath()
{
    return platform::currentTrashOwner().dataHome + u"/kestrune"_s;
}

QJsonObject toJson(const Removal &removal)
{
    QJsonArray items;
    for (const Item &item : removal.items) {
        items.append(QJsonObject {{u"originalPath"_s, item.originalPath},
                                  {u"trashFolder"_s, item.trashEntry.trashFolder},
                                  {u"trashName"_s, item.trashEntry.name}});
    }
    return QJsonObject {{u"id"_s, removal.id},
                        {u"date"_s, removal.date.toString(Qt::ISODateWithMs)},
                        {u"app"_s, removal.app},
                        {u"items"_s, items}};
}

// Gives nothing for an entry without an id, since find() could not address it. An unreadable date
// does not reject the entry; it stays as an invalid QDateTime.
std::optional<Removal> fromJson(const QJsonObject &object)
{
    Removal removal;
    removal.id = object.value(u"id"_s).toString();
    removal.date = QDateTime::fromString(object.value(u"date"_s).toString(), Qt::ISODateWithMs);
    removal.app = object.value(u"app"_s).toString();
    if (removal.id.isEmpty())
        return std::nullopt;
    for (const QJsonValue &value : object.value(u"items"_s).toArray()) {
        const QJsonObject item = value.toObject();
        Item read {item.value(u"originalPath"_s).toString(),
                   {item.value(u"trashFolder"_s).toString(), item.value(u"trashName"_s).toString()}};
        // Items with a relative path or no trash name are dropped one by one, so a removal can
        // load with fewer items than were written, or none.
        if (read.originalPath.startsWith(u'/') && read.trashEntry.trashFolder.startsWith(u'/')
            && !read.trashEntry.name.isEmpty())
            removal.items.append(read);
    }
    return removal;
}

// Takes the first 8 of a UUID's 32 hex digits and draws again on a clash. The result is unique
// only against the list passed in, so record() calls this while holding the lock, with a freshly
// loaded list.
QString newId(const QList<Removal> &existing)
{
    QSet<QString> taken;
    for (const Removal &removal : existing)
        taken.insert(removal.id);
    while (true) {
        const QString id = QUuid::createUuid().toString(QUuid::Id128).left(8);
        if (!taken.contains(id))
            return id;
    }
}

// Only one writer at a time, also across processes (two windows, the command line).
std::unique_ptr<QLockFile> lockHistory()
{
    if (!QDir().mkpath(folderPath()))
        return nullptr;
    // The lock lasts as long as the returned pointer, so callers keep it in a local until the
    // write is done.
    auto lock = std::make_unique<QLockFile>(folderPath() + u"/history.json.lock"_s);
    // In milliseconds: a lock file older than 30 s counts as left behind and may be taken over, so
    // work under the lock must stay short. A caller waits up to 10 s, then gets null.
    lock->setStaleLockTime(30000);
    if (!lock->tryLock(10000))
        return nullptr;
    return lock;
}

// The caller must already hold the lock. record() uses this rather than save(), which would try to
// take the same lock again and time out. `error` may be null.
bool saveUnlocked(const QList<Removal> &removals, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QString folder = folderPath();
    if (!QDir().mkpath(folder))
        return fail(u"the folder \u201C%1\u201D can\u2019t be made"_s.arg(folder));
    QJsonArray list;
    for (const Removal &removal : removals)
        list.append(toJson(removal));
    const QByteArray text = QJsonDocument(QJsonObject {{u"removals"_s, list}}).toJson(QJsonDocument::Indented);

    if (const std::optional<QString> failure = platform::replaceFile(filePath(), text))
        return fail(*failure);
    return true;
}

} // namespace

// For example, folder "/home/a/.local/share/Trash" and name "x.txt" give
// "/home/a/.local/share/Trash/files/x.txt".
QString Item::trashPath() const
{
    return trashEntry.trashFolder + u"/files/"_s + trashEntry.name;
}

QString caseName(State state)
{
    switch (state) {
    case State::inTrash:
        return u"inTrash"_s;
    case State::restored:
        return u"restored"_s;
    case State::gone:
        return u"gone"_s;
    }
    return {};
}

QString filePath()
{
    return folderPath() + u"/history.json"_s;
}

// Text that is not valid JSON, or has no "removals" array, gives an empty list, the same result as
// when no text could be read. Takes no lock, so record() can call it while holding one.
QList<Removal> load()
{
    const std::optional<QByteArray> text = platform::readRegularFile(filePath(), maxHistoryBytes);
    if (!text)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(*text);
    QList<Removal> removals;
    for (const QJsonValue &value : document.object().value(u"removals"_s).toArray()) {
        if (std::optional<Removal> removal = fromJson(value.toObject()))
            removals.append(std::move(*removal));
    }
    return removals;
}

std::optional<Removal> find(const QString &id)
{
    for (const Removal &removal : load()) {
        if (removal.id == id)
            return removal;
    }
    return std::nullopt;
}

// Replaces the whole stored list with `removals`; the lock covers only the write, not an earlier
// load() by the caller.
bool save(const QList<Removal> &removals, QString *error)
{
    const std::unique_ptr<QLockFile> lock = lockHistory();
    if (!lock) {
        if (error)
            *error = u"the history is in use"_s;
        return false;
    }
    return saveUnlocked(removals, error);
}

// Gives nothing when no result was moved with a known trash entry, when the lock is not obtained
// or when writing fails. The moved files stay in the Trash in each case.
std::optional<Removal> record(const QString &app, const QList<RemovalResult> &results)
{
    Removal removal;
    removal.date = QDateTime::currentDateTime();
    removal.app = app;
    for (const RemovalResult &result : results) {
        if (result.outcome == RemovalResult::Outcome::moved && result.trashEntry)
            removal.items.append(Item {result.path, *result.trashEntry});
    }
    if (removal.items.isEmpty())
        return std::nullopt;
    const std::unique_ptr<QLockFile> lock = lockHistory();
    if (!lock)
        return std::nullopt;
    // Loaded only after the lock is taken; a list read earlier could miss another writer's removal
    // and erase it on saving.
    QList<Removal> removals = load();
    removal.id = newId(removals);
    removals.append(removal);
    if (removals.size() > keptRemovals)
        removals.remove(0, removals.size() - keptRemovals);
    if (!saveUnlocked(removals, nullptr))
        return std::nullopt;
    return removal;
}

// Parameters are taken by value because the coroutine can outlive the caller's arguments once it
// suspends.
QCoro::Task<std::optional<Removal>> recordInBackground(QString app, QList<RemovalResult> results)
{
    QCoro::Task<std::optional<Removal>> recording
        = platform::runOn(platform::userInitiatedPool(), [app, results] { return record(app, results); });
    std::optional<Removal> recorded = co_await std::move(recording);
    co_return recorded;
}

State state(const Item &item)
{
    return platform::TrashEntries::state(item.trashEntry, item.originalPath);
}

int RestoreReport::restoredCount() const
{
    int count = 0;
    for (const RestoredItem &item : items)
        count += item.restored ? 1 : 0;
    return count;
}

// An item that was already back before restore() ran does not count as restored, so a report
// containing one is not complete.
bool RestoreReport::isComplete() const
{
    return removal && restoredCount() == items.size();
}

// Works in three passes: restore what is possible directly, retry the items needing authorization
// in one call, then read each item's final state. An unknown id returns a report without a
// removal.
RestoreReport restore(const QString &id)
{
    RestoreReport report;
    report.removal = find(id);
    if (!report.removal)
        return report;
    QList<qsizetype> needingRights;
    QList<std::pair<platform::TrashEntries::Entry, QString>> authorized;
    for (const Item &item : std::as_const(report.removal->items)) {
        RestoredItem restored {item, state(item), State::gone, false, {}};
        if (restored.before == State::inTrash) {
            const platform::TrashEntries::RestoreOutcome outcome
                = platform::TrashEntries::restore(item.trashEntry, item.originalPath);
            restored.restored = outcome.success;
            restored.error = outcome.error;
            if (outcome.needsAuthorization && !outcome.skipped) {
                // Taken before the append below, so the size is the index this item will get: with
                // one item already reported, it is 1. An index stays valid when the list
                // reallocates.
                needingRights.append(report.items.size());
                authorized.append({item.trashEntry, item.originalPath});
            }
        } else if (restored.before == State::restored) {
            restored.error = u"\u201C%1\u201D is no longer in the Trash: it has been put back already."_s.arg(
                item.originalPath.section(u'/', -1));
        } else {
            restored.error = u"\u201C%1\u201D is no longer in the Trash."_s.arg(item.originalPath.section(u'/', -1));
        }
        report.items.append(restored);
    }
    if (!authorized.isEmpty()) {
        const std::optional<QString> error = platform::TrashEntries::restoreWithAuthorization(authorized);
        // Whether each came back is told by the Trash and the original place, not by the helper.
        for (const qsizetype index : std::as_const(needingRights)) {
            RestoredItem &restored = report.items[index];
            restored.restored = state(restored.item) == State::restored;
            // On failure the authorized call's error replaces the first attempt's; if that call
            // reported none, the earlier text stays.
            restored.error = restored.restored ? QString() : error.value_or(restored.error);
        }
    }
    // Must come last, as the authorized call can still move files.
    for (RestoredItem &restored : report.items)
        restored.after = state(restored.item);
    return report;
}

QCoro::Task<RestoreReport> restoreInBackground(QString id)
{
    QCoro::Task<RestoreReport> restoring = platform::runOn(platform::userInitiatedPool(), [id] { return restore(id); });
    RestoreReport report = co_await std::move(restoring);
    co_return report;
}

} // namespace kestrune::RemovalHistory
