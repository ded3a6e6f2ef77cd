/*
 * Shows past removals and puts one of them back. Both commands check their arguments first and
 * answer bad ones with usageError, then get their data from RemovalHistory and print it as JSON or
 * as text. The listing asks for each item's state while it builds the output, whereas the restore
 * awaits the work and prints the state reported for each item afterwards.
 */
#include "cli/historycommand.h"

#include "cli/clicommand.h"
#include "cli/commandarguments.h"
#include "cli/jsonoutput.h"
#include "cli/tableoutput.h"
#include "removal/removalhistory.h"

#include <cstdio>

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace kestrune::cli {

namespace {

// Writes by length and as UTF-8, so the bytes of a path do not depend on the locale's encoding.
void printLine(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

// The state is a parameter because the callers get it from different places: the listing asks for
// it on the spot, the restore passes the one its report holds.
QJsonObject itemJson(const RemovalHistory::Item &item, RemovalHistory::State state)
{
    return QJsonObject {{u"originalPath"_s, item.originalPath},
                        {u"trashPath"_s, item.trashPath()},
                        {u"state"_s, RemovalHistory::caseName(state)}};
}

// An empty app name stands for a removal of leftovers; the JSON forms write null for it instead of
// this text.
QString appText(const RemovalHistory::Removal &removal)
{
    return removal.app.isEmpty() ? u"(leftovers)"_s : removal.app;
}

} // namespace

QCoro::Task<int> runHistoryCommand(const QStringList &arguments)
{
    const CommandArguments parsed = CommandArguments::parse(arguments, {u"--json"_s});
    if (!parsed.unknownOption.isEmpty() || !parsed.operands.isEmpty())
        co_return usage(u"history: unexpected argument (usage: history [--json])"_s);

    const QList<RemovalHistory::Removal> removals = RemovalHistory::load();
    if (parsed.has(u"--json"_s)) {
        QJsonArray list;
        for (const RemovalHistory::Removal &removal : removals) {
            QJsonArray items;
            for (const RemovalHistory::Item &item : removal.items)
                items.append(itemJson(item, RemovalHistory::state(item)));
            list.append(QJsonObject {{u"id"_s, removal.id},
                                     {u"date"_s, removal.date.toString(Qt::ISODate)},
                                     {u"app"_s, removal.app.isEmpty() ? QJsonValue() : QJsonValue(removal.app)},
                                     {u"items"_s, items}});
        }
        printJson(QJsonObject {{u"removals"_s, list}});
        co_return success;
    }
    // The JSON form has returned by now, so scripts get a document with an empty list for an empty
    // history, and this sentence appears in the text form alone.
    if (removals.isEmpty()) {
        printLine(u"Nothing has been removed yet."_s);
        co_return success;
    }
    TableOutput table({u"ID"_s, u"DATE"_s, u"STATE"_s, u"PATH"_s});
    for (const RemovalHistory::Removal &removal : removals) {
        // A removal takes one heading row with a blank state, and its items follow with blank id
        // and date, so an item belongs to the nearest id above it.
        table.addRow({removal.id, removal.date.toString(Qt::ISODate), QString(), appText(removal)});
        for (const RemovalHistory::Item &item : removal.items)
            table.addRow(
                {QString(), QString(), RemovalHistory::caseName(RemovalHistory::state(item)), item.originalPath});
    }
    table.print();
    co_return success;
}

QCoro::Task<int> runRestoreCommand(const QStringList &arguments)
{
    const CommandArguments parsed = CommandArguments::parse(arguments, {u"--json"_s});
    if (!parsed.unknownOption.isEmpty() || parsed.operands.size() != 1)
        co_return usage(u"restore: expected one removal id (usage: restore ID [--json])"_s);
    const QString id = parsed.operands.first();
    const RemovalHistory::RestoreReport report = co_await RemovalHistory::restoreInBackground(id);
    // An unknown id comes back as a report without a removal. It has to be ruled out here because
    // the JSON below dereferences report.removal.
    if (!report.removal)
        co_return usage(u"restore: no removal has the id '%1' (see kestrune-cli history)"_s.arg(id));

    if (parsed.has(u"--json"_s)) {
        QJsonArray items;
        for (const RemovalHistory::RestoredItem &restored : report.items) {
            QJsonObject item = itemJson(restored.item, restored.after);
            item.insert(u"restored"_s, restored.restored);
            // The reason is written only for an item that stayed behind; a restored one has null
            // here.
            item.insert(u"error"_s, restored.restored ? QJsonValue() : QJsonValue(restored.error));
            items.append(item);
        }
        printJson(
            QJsonObject {{u"id"_s, report.removal->id},
                         {u"app"_s, report.removal->app.isEmpty() ? QJsonValue() : QJsonValue(report.removal->app)},
                         {u"restored"_s, report.restoredCount()},
                         {u"skipped"_s, int(report.items.size()) - report.restoredCount()},
                         {u"items"_s, items}});
    } else {
        // Both words are padded to ten characters, so that the paths start in the same column. The
        // skipped line fills its two places in a single arg call, so a "%2" within a path is not
        // taken for a placeholder.
        for (const RemovalHistory::RestoredItem &restored : report.items) {
            if (restored.restored)
                printLine(u"restored  %1"_s.arg(restored.item.originalPath));
            else
                printLine(u"skipped   %1: %2"_s.arg(restored.item.originalPath, restored.error));
        }
        printLine(u"%1 of %2 items put back."_s.arg(report.restoredCount()).arg(report.items.size()));
    }
    co_return report.isComplete() ? success : hadFailures;
}

} // namespace kestrune::cli
