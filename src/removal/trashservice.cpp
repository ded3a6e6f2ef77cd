#include "removal/trashservice.h"
#include "removal/trashservice_p.h"

#include "platform/authorizedtrash.h"
#include "platform/filesystem.h"
#include "platform/pathtext.h"
#include "platform/pools.h"
#include "platform/recycler.h"
#include "platform/trash.h"

#include <cerrno>

#include <QDateTime>
#include <QSet>

using namespace Qt::StringLiterals;

namespace kestrune::TrashService {

namespace {

const QString notMovedText = u"Item was not moved to the Trash"_s;

// The words the Trash uses for an item that is not there, so that both paths say the same.
QString missingText(const QString &path)
{
    const QString trimmed = platform::withoutTrailingSlashes(path);
    QString name = trimmed.section(u'/', -1);
    if (name.isEmpty())
        name = trimmed;
    return u"\u201C%1\u201D couldn\u2019t be moved to the Trash because it doesn\u2019t exist."_s.arg(name);
}

Result resultOf(const QString &path, const platform::TrashOutcome &outcome)
{
    if (outcome.success) {
        std::optional<platform::TrashEntries::Entry> entry;
        if (!outcome.entryName.isEmpty())
            entry = platform::TrashEntries::Entry {outcome.trashFolder, outcome.entryName};
        return Result {path, true, std::nullopt, entry};
    }
    return Result {path, false, outcome.error.isEmpty() ? notMovedText : outcome.error};
}

} // namespace

Result trash(const QString &path)
{
    return resultOf(path, platform::Trash::instance().moveToTrash(path));
}

QList<Result> trashAll(const QList<BatchItem> &items)
{
    const QList<platform::TrashOutcome> outcomes = platform::Trash::instance().moveAllToTrash(items);
    QList<Result> results;
    results.reserve(items.size());
    for (qsizetype index = 0; index < items.size(); ++index) {
        const QString &path = items.at(index).path;
        if (index >= outcomes.size())
            results.append(Result {path, false, notMovedText});
        else
            results.append(resultOf(path, outcomes.at(index)));
    }
    return results;
}

QCoro::Task<QList<Result>> trashWithAuthorization(QStringList paths)
{
    if (paths.isEmpty())
        co_return QList<Result> {};
    // Neither the recycle request nor the authorised move tells where the items went: their records do.
    const QDateTime started = QDateTime::currentDateTime();

    // Success is decided by absence at the end, so an item that was not there to begin with would
    // pass for moved: it fails instead, and is not handed on (its error would stand for the others').
    QSet<QString> absentBefore;
    QStringList present;
    for (const QString &path : std::as_const(paths)) {
        if (detail::itemExists(path))
            present.append(path);
        else
            absentBefore.insert(path);
    }

    std::optional<QString> recycleError;
    if (!present.isEmpty()) {
        QCoro::Task<std::optional<QString>> recycling = detail::recycle(present);
        recycleError = co_await std::move(recycling);
    }

    QStringList remaining;
    for (const QString &path : std::as_const(present)) {
        if (detail::itemExists(path))
            remaining.append(path);
    }
    // What the user's own move left is handed over once more, with administrator rights, and never
    // tried a third time.
    remaining.removeDuplicates();
    std::optional<QString> authorizedError;
    QSet<QString> stillThere;
    if (!remaining.isEmpty()) {
        QCoro::Task<std::optional<QString>> moving = detail::moveWithAuthorization(remaining);
        authorizedError = co_await std::move(moving);
        for (const QString &path : std::as_const(remaining)) {
            if (detail::itemExists(path))
                stillThere.insert(path);
        }
    }

    const QString fallback = recycleError.value_or(notMovedText);
    QList<Result> results;
    results.reserve(paths.size());
    for (const QString &path : std::as_const(paths)) {
        if (absentBefore.contains(path))
            results.append(Result {path, false, missingText(path)});
        else if (stillThere.contains(path))
            results.append(Result {path, false, authorizedError.value_or(fallback)});
        else
            results.append(Result {path, true, std::nullopt});
    }
    QStringList moved;
    for (const Result &result : std::as_const(results)) {
        if (result.success)
            moved.append(result.path);
    }
    const QList<std::optional<platform::TrashEntries::Entry>> entries = platform::TrashEntries::find(moved, started);
    qsizetype next = 0;
    for (Result &result : results) {
        if (result.success && next < entries.size())
            result.trashEntry = entries.at(next++);
    }
    co_return results;
}

namespace detail {

QCoro::Task<std::optional<QString>> recycle(QStringList paths)
{
    // A named task: g++ 12 destroys a temporary twice when it dies inside the co_await expression.
    QCoro::Task<std::optional<QString>> recycling = platform::runOn(
        platform::userInitiatedPool(), [paths] { return platform::Recycler::instance().recycle(paths); });
    std::optional<QString> error = co_await std::move(recycling);
    co_return error;
}

QCoro::Task<std::optional<QString>> moveWithAuthorization(QStringList paths)
{
    // Off the UI thread: the window keeps drawing while the password dialog is up.
    QCoro::Task<std::optional<QString>> moving = platform::runOn(platform::userInitiatedPool(), [paths] {
        std::optional<QString> message = platform::AuthorizedTrash::instance().move(paths);
        if (message && message->isEmpty())
            return std::optional<QString>();
        return message;
    });
    std::optional<QString> error = co_await std::move(moving);
    co_return error;
}

bool itemExists(const QString &path)
{
    if (platform::statusError(path, true) == 0)
        return true;
    if (platform::symbolicLinkTarget(path))
        return true;
    // Only a status that proves absence counts as absent: an item whose status is refused may well
    // still be there, and must not be reported as moved.
    const int error = platform::statusError(path, false);
    return error != ENOENT && error != ENOTDIR;
}

} // namespace detail

} // namespace kestrune::TrashService
