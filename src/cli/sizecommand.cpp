/*
 * Measures the allocated size of each given path and prints the results as a table or as JSON.
 * Sizes are collected in the order of the paths, so an index means the same entry in both lists,
 * and both output forms rely on that.
 */
#include "cli/sizecommand.h"

#include "catalogue/diskusage.h"
#include "catalogue/sizetext.h"
#include "cli/clicommand.h"
#include "cli/commandarguments.h"
#include "cli/jsonoutput.h"
#include "cli/tableoutput.h"
#include "platform/localeservice.h"

#include <vector>

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace kestrune::cli {

QCoro::Task<int> runSizeCommand(const QStringList &arguments)
{
    const CommandArguments parsed = CommandArguments::parse(arguments, {u"--json"_s});
    if (!parsed.unknownOption.isEmpty())
        co_return usage(u"size: unknown option '%1' (usage: size PATH... [--json]; use -- before a path "
                        "starting with '-')"_s.arg(parsed.unknownOption));
    const QStringList &paths = parsed.operands;
    if (paths.isEmpty())
        co_return usage(u"size: give at least one PATH (usage: size PATH... [--json])"_s);

    // All walks start at once on the utility pool, which bounds how many run; results are taken
    // in the order the paths were given.
    std::vector<QCoro::Task<qint64>> measurements;
    measurements.reserve(size_t(paths.size()));
    // A QCoro task starts when it is created, so this loop only launches the walks; awaiting each
    // one here would measure a single path at a time.
    for (const QString &path : std::as_const(paths))
        measurements.push_back(DiskUsage::allocatedSizeInBackground(path));
    QList<qint64> sizes;
    for (QCoro::Task<qint64> &measurement : measurements) {
        // Waiting for a slow path does not hold up the walks behind it, whose results are kept in
        // their tasks until their turn.
        const qint64 size = co_await std::move(measurement);
        sizes.append(size);
    }

    if (parsed.has(u"--json"_s)) {
        QJsonArray list;
        for (qsizetype i = 0; i < paths.size(); ++i)
            list.append(QJsonObject {{u"path"_s, paths.at(i)}, {u"allocatedSize"_s, sizes.at(i)}});
        printJson(QJsonObject {{u"sizes"_s, list}});
    } else {
        const QLocale locale = platform::LocaleService::instance().locale();
        // BYTES gives the exact count beside the rounded SIZE: 1234567 next to "1.2 MB" in
        // English.
        TableOutput table({u"SIZE"_s, u"BYTES"_s, u"PATH"_s});
        table.setRightAligned(0);
        table.setRightAligned(1);
        for (qsizetype i = 0; i < paths.size(); ++i)
            table.addRow({sizeText(sizes.at(i), locale), QString::number(sizes.at(i)), paths.at(i)});
        table.print();
    }
    co_return success;
}

} // namespace kestrune::cli
