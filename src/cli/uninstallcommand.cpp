/*
 * Runs the uninstall command from its arguments to its exit code. The arguments are checked first,
 * then a view model is built for the bundle, scanned and given the bundle's size. A dry run
 * reports at that point; otherwise the command asks if needed, has the application quit, and lets
 * the model move the items. Both paths end in the same two printers, which tell a dry run by the
 * lack of a summary. Results go to stdout, while questions and errors go to stderr, so JSON output
 * stays unmixed.
 */
#include "cli/uninstallcommand.h"

#include "base/localization.h"
#include "catalogue/diskusage.h"
#include "catalogue/sizetext.h"
#include "cli/clicommand.h"
#include "cli/commandarguments.h"
#include "cli/jsonoutput.h"
#include "cli/tableoutput.h"
#include "platform/localeservice.h"
#include "platform/pathtext.h"
#include "removal/removalresult.h"
#include "removal/uninstallviewmodel.h"

#include <chrono>
#include <cstdio>

#include <unistd.h>

#include <QHash>
#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace kestrune::cli {

namespace {

const QString synopsis = u"usage: uninstall BUNDLE [--dry-run] [--yes] [--quit] [--json]"_s;

struct Options
{
    QString bundle;
    bool dryRun = false;
    bool yes = false;
    bool quit = false;
    bool json = false;
};

// Control characters in names and paths (a newline in a bundle name) would break the lines apart.
QString printable(QString text)
{
    // Each control character is replaced by exactly one other, so the text keeps its length.
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = u'?';
    }
    return text;
}

void printError(const QString &message)
{
    // Messages use the locale's 8-bit encoding, unlike printOn(), which writes UTF-8. The
    // temporary byte array lives until fprintf returns, so the pointer stays valid.
    std::fprintf(stderr, "kestrune-cli: %s\n", printable(message).toLocal8Bit().constData());
}

// A one-line message on stderr; the answer of a refusal.
int refuse(const QString &message)
{
    printError(message);
    return usageError;
}

// Writes the text as it is, without a prefix or an added newline, which lets the question leave
// the cursor on its own line.
void printOn(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

QString countedItems(qsizetype count)
{
    return count == 1 ? u"1 item"_s : u"%1 items"_s.arg(count);
}

// Paths go in unchanged because TableOutput::addRow() replaces control characters itself. An item
// without a size shows the absent mark rather than a zero.
QString itemsTable(const QList<RelatedFile> &items)
{
    const QLocale locale = platform::LocaleService::instance().locale();
    TableOutput table({u"KIND"_s, u"SIZE"_s, u"PATH"_s});
    table.setRightAligned(1);
    for (const RelatedFile &item : items)
        table.addRow({localized(textKey(item.kind)),
                      item.sizeBytes ? sizeText(*item.sizeBytes, locale) : TableOutput::absent(), item.path});
    return table.text();
}

// Version and size are optional and leave no gap when missing: name and path alone give "Foo
// /Applications/Foo.app". The size appears only once the bundle has been measured, so
// runUninstallCommand() sets it before anything is printed.
QString appLine(const InstalledApp &app)
{
    QString line = app.name;
    if (app.version)
        line += u' ' + *app.version;
    line += u"  "_s + app.path;
    if (app.bundleSizeBytes)
        line += u"  ("_s + sizeText(*app.bundleSizeBytes, platform::LocaleService::instance().locale()) + u')';
    return printable(line);
}

// What will move, then the question; only an answer starting with "y" agrees.
bool confirmed(const UninstallViewModel &model, const QList<RelatedFile> &items)
{
    QString text = u"Kestrune will move to the Trash:\n  "_s + appLine(model.app()) + u'\n';
    if (!items.isEmpty())
        text += itemsTable(items);
    if (model.isAppRunning())
        text += u"%1 is running and will be asked to quit first.\n"_s.arg(model.app().name);
    // The bundle itself is not in the list, hence the extra one: 3 related items ask about "these
    // 4 items".
    text += items.isEmpty() ? u"Move this item to the Trash? [y/N] "_s
                            : u"Move these %1 items to the Trash? [y/N] "_s.arg(items.size() + 1);
    // The question goes to stderr so that a redirected stdout receives nothing but the result.
    printOn(stderr, text);
    std::fflush(stderr);

    // End of input or a read error counts as a no. At most 255 bytes are read.
    char answer[256] = {};
    if (!std::fgets(answer, sizeof answer, stdin))
        return false;
    // Trimming removes the newline that fgets keeps. " Yes" agrees, whereas "yep" or an empty line
    // does not.
    const QString reply = QString::fromLocal8Bit(answer).trimmed().toLower();
    return reply == u"y"_s || reply == u"yes"_s;
}

// A path as RelatedFile::id() writes it.
QString idOf(QString path)
{
    // Both sides of the lookup in outcomes() must be written alike, or a result with a trailing
    // slash would not be found for its item.
    return platform::withoutTrailingSlashes(std::move(path));
}

// What became of the bundle and of every related item: the uninstall's own results, and for the
// items it was not given, why (unreadable, not ticked); in a dry run, what would have moved.
struct Outcomes
{
    RemovalResult app;
    QList<RemovalResult> items; // one per related item, in the finder's order
};

// Appends exactly one result per related file, in the same order, so callers may pair the two
// lists by index. Without a summary the run was a dry one, and the bundle and the ticked, readable
// items get the dryRun outcome.
Outcomes outcomes(const UninstallViewModel &model, const std::optional<UninstallViewModel::ZapSummary> &summary)
{
    QHash<QString, RemovalResult> byId;
    Outcomes result;
    result.app = RemovalResult {model.app().path, RemovalResult::Outcome::dryRun, std::nullopt};
    if (summary) {
        for (const RemovalResult &item : summary->results)
            byId.insert(idOf(item.path), item);
        // The first result is taken as the bundle's own, so this depends on the model reporting
        // the bundle before the related items.
        if (!summary->results.isEmpty())
            result.app = summary->results.first();
    }
    const QString unreadable = localized(u"removal.error.unreadable"_s);
    // The order of the tests matters: an unreadable item is reported as skipped with its reason
    // even if it is also not ticked, and both cases come before the dry run. A ticked item for
    // which the uninstall gave no result counts as failed, without a reason, rather than passing
    // for moved.
    for (const RelatedFile &item : model.relatedFiles()) {
        if (item.isAccessRestricted)
            result.items.append(RemovalResult {item.path, RemovalResult::Outcome::skipped, unreadable});
        else if (!item.isSelected)
            result.items.append(RemovalResult {item.path, RemovalResult::Outcome::notSelected, std::nullopt});
        else if (!summary)
            result.items.append(RemovalResult {item.path, RemovalResult::Outcome::dryRun, std::nullopt});
        else
            result.items.append(
                byId.value(item.id(), RemovalResult {item.path, RemovalResult::Outcome::failed, std::nullopt}));
    }
    return result;
}

// Adds to an object that already describes the bundle or item, so both kinds of entry carry the
// same two keys.
void addOutcome(QJsonObject &object, const RemovalResult &result)
{
    object.insert(u"outcome"_s, caseName(result.outcome));
    object.insert(u"error"_s, jsonValue(result.error));
}

void printJsonResult(const UninstallViewModel &model, const Options &options,
                     const std::optional<UninstallViewModel::ZapSummary> &summary)
{
    const Outcomes results = outcomes(model, summary);
    QJsonArray list;
    // The index is valid in both lists because outcomes() yields one entry per related file.
    for (qsizetype index = 0; index < model.relatedFiles().size(); ++index) {
        QJsonObject item = relatedFileJson(model.relatedFiles().at(index));
        addOutcome(item, results.items.at(index));
        list.append(item);
    }
    QJsonObject app = installedAppJson(model.app());
    addOutcome(app, results.app);
    // Stays null in a dry run, so a reader of the JSON can tell "nothing was attempted" from a
    // summary of zeros.
    QJsonValue summaryValue(QJsonValue::Null);
    if (summary) {
        summaryValue = QJsonObject {
            {u"succeeded"_s, summary->succeeded},
            {u"failed"_s, summary->failed},
            {u"appRemoved"_s, summary->appRemoved},
            {u"launchAgentBootoutFailures"_s, summary->launchAgentBootoutFailures},
        };
    }
    printJson(QJsonObject {
        {u"app"_s, app},
        {u"dryRun"_s, options.dryRun},
        {u"items"_s, list},
        {u"summary"_s, summaryValue},
    });
}

QString outcomeText(RemovalResult::Outcome outcome)
{
    // Having no default lets the compiler warn when an outcome is added without a text.
    switch (outcome) {
    case RemovalResult::Outcome::moved:
        return u"moved"_s;
    case RemovalResult::Outcome::failed:
        return u"failed"_s;
    case RemovalResult::Outcome::skipped:
        return u"skipped"_s;
    case RemovalResult::Outcome::notSelected:
        return u"not ticked"_s;
    case RemovalResult::Outcome::dryRun:
        return u"would move"_s;
    }
    return {};
}

// Every related item with what became of it, then why each one that should have moved did not.
QString outcomesTable(const UninstallViewModel &model, const Outcomes &results)
{
    const QLocale locale = platform::LocaleService::instance().locale();
    TableOutput table({u"RESULT"_s, u"KIND"_s, u"SIZE"_s, u"PATH"_s});
    table.setRightAligned(2);
    for (qsizetype index = 0; index < model.relatedFiles().size(); ++index) {
        const RelatedFile &item = model.relatedFiles().at(index);
        table.addRow({outcomeText(results.items.at(index).outcome), localized(textKey(item.kind)),
                      item.sizeBytes ? sizeText(*item.sizeBytes, locale) : TableOutput::absent(),
                      printable(item.path)});
    }
    QString text = table.text();
    QStringList reasons;
    // The bundle's reason comes first, then those of the items in table order. Unreadable items
    // appear here too, since outcomes() gives them an error text; unticked ones carry none.
    for (const RemovalResult &result : QList<RemovalResult> {results.app} + results.items) {
        if (result.error)
            reasons.append(u"  "_s + printable(result.path + u": "_s + *result.error) + u'\n');
    }
    if (!reasons.isEmpty())
        text += u"Why:\n"_s + reasons.join(QString());
    return text;
}

void printTextResult(const UninstallViewModel &model, const std::optional<UninstallViewModel::ZapSummary> &summary)
{
    // Counts the ticked related items only; the bundle is added where a total is printed.
    const qsizetype ticked = model.selectedFiles().size();
    QString text = u"Application: "_s + appLine(model.app()) + u'\n';
    // Tells apart two cases in which only the bundle is affected: nothing was found, or items were
    // found but none is ticked. The table still follows in both.
    if (model.relatedFiles().isEmpty())
        text += u"No related items were found.\n"_s;
    else if (ticked == 0)
        text += u"No related items are ticked.\n"_s;
    text += outcomesTable(model, outcomes(model, summary));
    if (!summary) {
        // With 2 ticked items this says "3 items would move"; with none it says "1 item", the
        // bundle.
        text += u"Dry run: nothing was moved; %1 would move to the Trash.\n"_s.arg(countedItems(ticked + 1));
    } else if (!summary->appRemoved) {
        // This sentence holds only as long as zap() leaves the related items in place when the
        // bundle cannot be moved.
        text += u"The application could not be moved to the Trash; nothing was moved.\n"_s;
    } else {
        // Failures are mentioned only when there are some: 1 failed item adds " 1 item could not
        // be moved." to the same line.
        text += u"Moved %1 to the Trash."_s.arg(countedItems(summary->succeeded));
        if (summary->failed > 0)
            text += u" %1 could not be moved."_s.arg(countedItems(summary->failed));
        if (summary->launchAgentBootoutFailures > 0) {
            text += summary->launchAgentBootoutFailures == 1
                ? u" 1 launch agent could not be unloaded."_s
                : u" %1 launch agents could not be unloaded."_s.arg(summary->launchAgentBootoutFailures);
        }
        text += u'\n';
    }
    printOn(stdout, text);
}

} // namespace

// The checks run from cheap to costly, and nothing is quit or moved until all have passed. The
// arguments are read only before the first co_await, so the caller's list need not outlive the
// first suspension.
QCoro::Task<int> runUninstallCommand(const QStringList &arguments)
{
    const CommandArguments parsed
        = CommandArguments::parse(arguments, {u"--dry-run"_s, u"--yes"_s, u"--quit"_s, u"--json"_s});
    if (!parsed.unknownOption.isEmpty())
        co_return usage(u"uninstall: unknown option '%1' (%2)"_s.arg(parsed.unknownOption, synopsis));
    if (parsed.operands.size() != 1)
        co_return usage(u"uninstall: give exactly one BUNDLE (%1)"_s.arg(synopsis));
    Options options;
    options.bundle = bundlePath(parsed.operands.first());
    options.dryRun = parsed.has(u"--dry-run"_s);
    options.yes = parsed.has(u"--yes"_s);
    options.quit = parsed.has(u"--quit"_s);
    options.json = parsed.has(u"--json"_s);

    // Checked before the model is built, so that a plain folder or a mistyped path is never
    // scanned as an application.
    if (!isBundleFolder(options.bundle))
        co_return refuse(
            u"uninstall: '%1' is not an application bundle (a folder whose name ends in .app)"_s.arg(options.bundle));

    UninstallViewModel model(InstalledApp::fromBundle(options.bundle));
    if (!model.canRemoveApp()) {
        co_return refuse(
            u"uninstall: %1 may not be removed (it is part of the system, or Kestrune itself)"_s.arg(options.bundle));
    }
    // The question is written to stderr and answered on stdin, so both must be terminals. stdout
    // does not matter: its output may be piped while the user is still asked.
    const bool interactive = ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO);
    // Refused before the scan, since the question could not be asked later. A dry run moves
    // nothing and needs no consent.
    if (!options.dryRun && !options.yes && !interactive)
        co_return usage(u"uninstall: no terminal to ask on; pass --yes to move the items without asking"_s);

    // QCoro tasks start when called, so the measuring can proceed while the scan is awaited
    // instead of adding its time to the end.
    QCoro::Task<qint64> measuring = DiskUsage::allocatedSizeInBackground(options.bundle);
    co_await model.scan();
    const qint64 bundleSize = co_await std::move(measuring);
    // Must come before any output, since the question, the text and the JSON all describe the
    // application from the model.
    model.setBundleSizeBytes(bundleSize);

    // The ticked items as the scan left them, used for the question.
    const QList<RelatedFile> items = model.selectedFiles();
    qsizetype unreadable = 0;
    for (const RelatedFile &item : model.relatedFiles())
        unreadable += item.isAccessRestricted ? 1 : 0;
    // Goes to stderr in every mode, so that --json output is not disturbed.
    if (unreadable > 0) {
        printError(unreadable == 1
                       ? u"1 item could not be read and stays where it is (Full Disk Access may be missing)"_s
                       : u"%1 items could not be read and stay where they are (Full Disk Access may be missing)"_s.arg(
                           unreadable));
    }

    // Leaves before the question, the quitting and the move, which is what keeps a dry run free of
    // effects. A running application earns a note here, not a refusal.
    if (options.dryRun) {
        if (model.isAppRunning())
            printError(u"note: %1 is running; an uninstall would need --quit"_s.arg(model.app().name));
        if (options.json)
            printJsonResult(model, options, std::nullopt);
        else
            printTextResult(model, std::nullopt);
        co_return success;
    }

    // Comes before the question, so the user is not asked to agree to something that would then be
    // refused. --yes does not stand in for --quit.
    if (model.isAppRunning() && !options.quit)
        co_return refuse(
            u"uninstall: %1 is running; quit it first or pass --quit (nothing was moved)"_s.arg(model.app().name));
    // --yes skips the question altogether, so stdin is not read.
    if (!options.yes && !confirmed(model, items)) {
        co_return refuse(u"uninstall: cancelled; nothing was moved"_s);
    }
    // Quitting waits until the user has agreed, so answering no leaves the application running.
    if (model.isAppRunning()) {
        const bool quit = co_await model.quitRunningInstances();
        if (!quit) {
            // The cast drops fractions: a limit of 2500 ms would be shown as 2 seconds.
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(UninstallViewModel::quitTimeout);
            co_return refuse(u"uninstall: %1 did not quit within %2 seconds (nothing was moved)"_s.arg(model.app().name)
                                 .arg(seconds.count()));
        }
    }

    // The printers read the related files and their ticks from the model after this call and match
    // them with the summary by path.
    const UninstallViewModel::ZapSummary summary = co_await model.zap();
    if (options.json)
        printJsonResult(model, options, summary);
    else
        printTextResult(model, summary);
    // A launch agent that could not be unloaded makes the exit code report failures even when
    // every item was moved.
    const bool hadAnyFailure = summary.failed > 0 || summary.launchAgentBootoutFailures > 0;
    co_return hadAnyFailure ? hadFailures : success;
}

} // namespace kestrune::cli
