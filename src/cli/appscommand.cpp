/*
 * Lists the installed applications as a table or as one JSON document. The arguments are checked
 * first, and a bad one ends the command before a scan starts. The list then comes either from a
 * catalogue view model, which also measures sizes, or from a bare scan on a pool thread, and both
 * ways fill the same list for the printing half.
 */
#include "cli/appscommand.h"

#include "catalogue/applistviewmodel.h"
#include "catalogue/catalogscan.h"
#include "catalogue/sizetext.h"
#include "cli/clicommand.h"
#include "cli/jsonoutput.h"
#include "cli/tableoutput.h"
#include "platform/localeservice.h"
#include "platform/pools.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace kestrune::cli {

namespace {

void printTable(const QList<InstalledApp> &apps, bool withSizes)
{
    const QLocale locale = platform::LocaleService::instance().locale();
    QStringList headers {u"NAME"_s, u"VERSION"_s};
    if (withSizes)
        headers.append(u"SIZE"_s);
    headers.append({u"IDENTIFIER"_s, u"PATH"_s});
    TableOutput table(headers);
    // Columns count from 0, so 2 is SIZE only while sizes are wanted; otherwise it would be
    // IDENTIFIER.
    if (withSizes)
        table.setRightAligned(2);
    for (const InstalledApp &app : apps) {
        QStringList row {app.name, app.version.value_or(TableOutput::absent())};
        // An app without a size keeps its cell, so that each row has as many cells as there are
        // headers.
        if (withSizes)
            row.append(app.bundleSizeBytes ? sizeText(*app.bundleSizeBytes, locale) : TableOutput::absent());
        row.append({app.bundleIdentifier.value_or(TableOutput::absent()), app.path});
        table.addRow(row);
    }
    table.print();
}

} // namespace

QCoro::Task<int> runAppsCommand(const QStringList &arguments)
{
    bool json = false;
    bool withSizes = true;
    for (const QString &argument : arguments) {
        if (argument == u"--json"_s)
            json = true;
        else if (argument == u"--no-sizes"_s)
            withSizes = false;
        else
            co_return usage(u"apps: unexpected argument '%1' (usage: apps [--no-sizes] [--json])"_s.arg(argument));
    }

    QList<InstalledApp> apps;
    if (withSizes) {
        // The window's own catalogue: the same scan, then six measurements at a time.
        AppListViewModel catalogue;
        co_await catalogue.refresh();
        // The list is kept outside this block because the catalogue is destroyed at the end of it.
        apps = catalogue.apps();
    } else {
        QCoro::Task<QList<InstalledApp>> scan
            = platform::runOn(platform::userInitiatedPool(), [] { return CatalogScan::scanInstalledApps(); });
        apps = co_await std::move(scan);
    }

    if (json) {
        QJsonArray list;
        for (const InstalledApp &app : std::as_const(apps))
            list.append(installedAppJson(app));
        printJson(QJsonObject {{u"apps"_s, list}});
    } else {
        printTable(apps, withSizes);
    }
    co_return success;
}

} // namespace kestrune::cli
