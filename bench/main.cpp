// kestrune-bench: builds its trees in a temporary folder, measures every row against its baseline
// in the same run, and prints the table.
//
//   kestrune-bench [--row ID]... [--repetitions N] [--work FOLDER] [--list]

#include "benchcontext.h"
#include "benchregistry.h"
#include "benchsupport.h"

#include <cstdio>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSysInfo>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace kestrune::bench;

namespace {

void print(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Flushed at once, so that a finished row shows while the next one is still being measured.
    std::fflush(stdout);
}

QJsonObject toJson(const BenchResult &result)
{
    return QJsonObject {{u"ours"_s, result.ours},
                        {u"baseline"_s, result.baseline},
                        {u"result"_s, result.result},
                        {u"met"_s, result.met},
                        {u"note"_s, result.note}};
}

// Missing or unreadable JSON gives an empty object, and each value then takes its default: empty
// texts, met false and the note about the failed run. A child that crashed before printing
// therefore shows as a missed row, without a look at its exit code.
BenchResult fromJson(const QByteArray &bytes)
{
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    return BenchResult {object.value(u"ours"_s).toString(), object.value(u"baseline"_s).toString(),
                        object.value(u"result"_s).toString(), object.value(u"met"_s).toBool(),
                        object.value(u"note"_s).toString(u"the isolated run failed"_s)};
}

// The child is this same program, started on the parent's work folder, where the markers tell it
// which trees prepare has built. Because that folder is given explicitly, the child makes no
// temporary folder of its own and leaves the trees in place for later rows.
BenchResult runIsolated(const BenchRow &row, BenchContext &context)
{
    if (row.prepare)
        row.prepare(context);
    const ProcessRun child = runProcess(QCoreApplication::applicationFilePath(),
                                        {u"--isolated"_s, row.id, u"--work"_s, context.workFolder(), u"--repetitions"_s,
                                         QString::number(context.repetitions())});
    return fromJson(child.output);
}

QString padded(const QString &text, qsizetype width)
{
    // Text at or over the width comes back unchanged, so a long cell shifts the ones after it
    // instead of losing characters.
    return text + QString(std::max<qsizetype>(0, width - text.size()), u' ');
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    QStringList wanted;
    QString work;
    QString isolated;
    int repetitions = 5;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Empty past the last argument, so an option without its value falls through to the usage
        // text, as does a repetition count that is zero, negative or not a number.
        const QString value = arguments.value(i + 1);
        if (argument == u"--row"_s && !value.isEmpty()) {
            wanted.append(value);
            ++i;
        } else if (argument == u"--work"_s && !value.isEmpty()) {
            work = value;
            ++i;
        } else if (argument == u"--repetitions"_s && value.toInt() > 0) {
            repetitions = value.toInt();
            ++i;
        } else if (argument == u"--isolated"_s && !value.isEmpty()) {
            isolated = value;
            ++i;
        } else if (argument == u"--list"_s) {
            for (const BenchRow &row : BenchRegistry::rows())
                print(row.id + u"  "_s + row.title + u'\n');
            return 0;
        } else {
            print(u"Usage: kestrune-bench [--row ID]... [--repetitions N] [--work FOLDER] [--list]\n"_s);
            return 2;
        }
    }

    BenchContext context(work, repetitions);
    if (!isolated.isEmpty()) {
        // On success this branch must print nothing but the one JSON object, since the parent
        // parses the child's whole standard output. That is why it comes before the table's
        // heading.
        const BenchRow *row = BenchRegistry::find(isolated);
        if (row == nullptr)
            return 2;
        print(QString::fromUtf8(QJsonDocument(toJson(row->run(context))).toJson(QJsonDocument::Compact)) + u'\n');
        return 0;
    }

    print(
        u"Kestrune benchmarks: %1, %2 cores, best of %3 (or more) after a warm-up run, each row taken in turns with its baseline, trees in %4\n\n"_s
            .arg(QSysInfo::prettyProductName(), QString::number(QThread::idealThreadCount()),
                 QString::number(repetitions), context.workFolder()));
    const QStringList headers {u"row"_s, u"ours"_s, u"baseline"_s, u"result"_s, u"target"_s, u""_s};
    const QList<qsizetype> widths {42, 20, 32, 20, 28, 4};
    QString header;
    for (qsizetype i = 0; i < headers.size(); ++i)
        header += padded(headers.at(i), widths.at(i));
    print(header.trimmed() + u'\n');

    bool allMet = true;
    for (const BenchRow &row : BenchRegistry::rows()) {
        if (!wanted.isEmpty() && !wanted.contains(row.id))
            continue;
        const BenchResult result = row.isolated ? runIsolated(row, context) : row.run(context);
        // One missed row makes the exit status 1, but the remaining rows still run. Rows left out
        // by --row have no say in it.
        allMet = allMet && result.met;
        const QStringList cells {row.title,     result.ours, result.baseline,
                                 result.result, row.target,  result.met ? u"ok"_s : u"MISS"_s};
        QString line;
        // Cells, headers and widths are matched by position, so a new column needs an entry in all
        // three lists.
        for (qsizetype i = 0; i < cells.size(); ++i)
            line += padded(cells.at(i), widths.at(i));
        print(line.trimmed() + u'\n');
        if (!result.note.isEmpty())
            print(u"    "_s + result.note + u'\n');
    }
    return allMet ? 0 : 1;
}
