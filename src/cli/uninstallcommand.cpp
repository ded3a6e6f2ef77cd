#include "cli/uninstallcommand.h"

#include "catalogue/diskusage.h"
#include "catalogue/sizetext.h"
#include "cli/clicommand.h"
#include "cli/commandarguments.h"
#include "cli/jsonoutput.h"
#include "cli/tableoutput.h"
#include "platform/localeservice.h"
#include "removal/runningappservice.h"
#include "removal/uninstallviewmodel.h"

#include <chrono>
#include <cstdio>

#include <unistd.h>

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace kestrune::cli {

namespace {

constexpr std::chrono::seconds quitTimeout {8};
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
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = u'?';
    }
    return text;
}

void printError(const QString &message)
{
    std::fprintf(stderr, "kestrune-cli: %s\n", printable(message).toLocal8Bit().constData());
}

// A one-line message on stderr; the answer of a refusal.
int refuse(const QString &message)
{
    printError(message);
    return usageError;
}

void printOn(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

QString countedItems(qsizetype count)
{
    return count == 1 ? u"1 item"_s : u"%1 items"_s.arg(count);
}

QString itemsTable(const QList<RelatedFile> &items)
{
    const QLocale locale = platform::LocaleService::instance().locale();
    TableOutput table({u"KIND"_s, u"SIZE"_s, u"PATH"_s});
    table.setRightAligned(1);
    for (const RelatedFile &item : items)
        table.addRow({localizedName(item.kind),
                      item.sizeBytes ? sizeText(*item.sizeBytes, locale) : TableOutput::absent(), item.path});
    return table.text();
}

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
    text += items.isEmpty() ? u"Move this item to the Trash? [y/N] "_s
                            : u"Move these %1 items to the Trash? [y/N] "_s.arg(items.size() + 1);
    printOn(stderr, text);
    std::fflush(stderr);

    char answer[256] = {};
    if (!std::fgets(answer, sizeof answer, stdin))
        return false;
    const QString reply = QString::fromLocal8Bit(answer).trimmed().toLower();
    return reply == u"y"_s || reply == u"yes"_s;
}

void printJsonResult(const UninstallViewModel &model, const Options &options, const QList<RelatedFile> &items,
                     const std::optional<UninstallViewModel::ZapSummary> &summary)
{
    QJsonArray list;
    for (const RelatedFile &item : items)
        list.append(relatedFileJson(item));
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
        {u"app"_s, installedAppJson(model.app())},
        {u"dryRun"_s, options.dryRun},
        {u"items"_s, list},
        {u"summary"_s, summaryValue},
    });
}

void printTextResult(const UninstallViewModel &model, const QList<RelatedFile> &items,
                     const std::optional<UninstallViewModel::ZapSummary> &summary)
{
    QString text = u"Application: "_s + appLine(model.app()) + u'\n';
    if (items.isEmpty())
        text += u"No related items are ticked.\n"_s;
    else
        text += itemsTable(items);
    if (!summary) {
        text += u"Dry run: nothing was moved; %1 would move to the Trash.\n"_s.arg(countedItems(items.size() + 1));
    } else if (!summary->appRemoved) {
        text += u"The application could not be moved to the Trash; nothing was moved.\n"_s;
    } else {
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

    if (!isBundleFolder(options.bundle))
        co_return refuse(
            u"uninstall: '%1' is not an application bundle (a folder whose name ends in .app)"_s.arg(options.bundle));

    UninstallViewModel model(InstalledApp::fromBundle(options.bundle));
    if (!model.canRemoveApp()) {
        co_return refuse(
            u"uninstall: %1 may not be removed (it is part of the system, or Kestrune itself)"_s.arg(options.bundle));
    }
    const bool interactive = ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO);
    if (!options.dryRun && !options.yes && !interactive)
        co_return usage(u"uninstall: no terminal to ask on; pass --yes to move the items without asking"_s);

    QCoro::Task<qint64> measuring = DiskUsage::allocatedSizeInBackground(options.bundle);
    co_await model.scan();
    const qint64 bundleSize = co_await std::move(measuring);
    model.setBundleSizeBytes(bundleSize);

    const QList<RelatedFile> items = model.selectedFiles();
    qsizetype unreadable = 0;
    for (const RelatedFile &item : model.relatedFiles())
        unreadable += item.isAccessRestricted ? 1 : 0;
    if (unreadable > 0) {
        printError(unreadable == 1
                       ? u"1 item could not be read and stays where it is (Full Disk Access may be missing)"_s
                       : u"%1 items could not be read and stay where they are (Full Disk Access may be missing)"_s.arg(
                           unreadable));
    }

    if (options.dryRun) {
        if (model.isAppRunning())
            printError(u"note: %1 is running; an uninstall would need --quit"_s.arg(model.app().name));
        if (options.json)
            printJsonResult(model, options, items, std::nullopt);
        else
            printTextResult(model, items, std::nullopt);
        co_return success;
    }

    if (model.isAppRunning() && !options.quit)
        co_return refuse(
            u"uninstall: %1 is running; quit it first or pass --quit (nothing was moved)"_s.arg(model.app().name));
    if (!options.yes && !confirmed(model, items)) {
        co_return refuse(u"uninstall: cancelled; nothing was moved"_s);
    }
    if (model.isAppRunning()) {
        const bool allQuit = co_await RunningAppService::quit(model.app(), quitTimeout);
        model.refreshRunningState();
        if (!allQuit || model.isAppRunning()) {
            co_return refuse(u"uninstall: %1 did not quit within %2 seconds (nothing was moved)"_s.arg(model.app().name)
                                 .arg(quitTimeout.count()));
        }
    }

    const UninstallViewModel::ZapSummary summary = co_await model.zap();
    if (options.json)
        printJsonResult(model, options, items, summary);
    else
        printTextResult(model, items, summary);
    const bool hadAnyFailure = summary.failed > 0 || summary.launchAgentBootoutFailures > 0;
    co_return hadAnyFailure ? hadFailures : success;
}

} // namespace kestrune::cli
