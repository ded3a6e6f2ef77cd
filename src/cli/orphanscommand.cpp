/*
 * Lists the leftovers of applications that are gone, as JSON or as a table with a closing total.
 * The arguments are checked before the search starts, and its awaited result goes to either form
 * in the order it came.
 */
#include "cli/orphanscommand.h"

#include "catalogue/sizetext.h"
#include "cli/clicommand.h"
#include "cli/jsonoutput.h"
#include "cli/tableoutput.h"
#include "orphans/orphanfinder.h"
#include "platform/localeservice.h"

#include <cstdio>

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace kestrune::cli {

namespace {

void printLine(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

void printTable(const QList<RelatedFile> &orphans)
{
    // Without leftovers there is neither a table head nor a total; the JSON form prints an empty
    // list in that case.
    if (orphans.isEmpty()) {
        printLine(u"No leftovers found."_s);
        return;
    }
    const QLocale locale = platform::LocaleService::instance().locale();
    TableOutput table({u"SIZE"_s, u"KIND"_s, u"LABEL"_s, u"PATH"_s});
    table.setRightAligned(0);
    qint64 total = 0;
    for (const RelatedFile &item : orphans) {
        // An item without a size adds nothing, so the total covers the known sizes only: 2,000,000
        // bytes, 1,000,000 bytes and an unknown size end as "3 MB" in English.
        total += item.sizeBytes.value_or(0);
        table.addRow({item.sizeBytes ? sizeText(*item.sizeBytes, locale) : TableOutput::absent(), caseName(item.kind),
                      item.launchAgentLabel.value_or(TableOutput::absent()), item.path});
    }
    table.print();
    const QString count = orphans.size() == 1 ? u"1 leftover"_s : u"%1 leftovers"_s.arg(orphans.size());
    printLine(u"%1, %2 in all."_s.arg(count, sizeText(total, locale)));
}

} // namespace

QCoro::Task<int> runOrphansCommand(const QStringList &arguments)
{
    bool json = false;
    // The first argument other than --json ends the command, and a repeated --json changes
    // nothing.
    for (const QString &argument : arguments) {
        if (argument == u"--json"_s)
            json = true;
        else
            co_return usage(u"orphans: unexpected argument '%1' (usage: orphans [--json])"_s.arg(argument));
    }

    const QList<RelatedFile> orphans = co_await OrphanFinder::find();
    if (json) {
        QJsonArray list;
        for (const RelatedFile &item : orphans)
            list.append(relatedFileJson(item));
        printJson(QJsonObject {{u"orphans"_s, list}});
    } else {
        printTable(orphans);
    }
    co_return success;
}

} // namespace kestrune::cli
