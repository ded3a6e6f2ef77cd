// One large tree measured alone: kestrune-cli size against gdu on the same tree (wall time and peak
// memory of each process), and the walk on two cores against the walk on the caller's thread alone.

#include "benchcontext.h"
#include "benchregistry.h"
#include "benchsupport.h"
#include "platform/diskwalk.h"

#include <cerrno>
#include <functional>
#include <random>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStandardPaths>
#include <QThread>

using namespace Qt::StringLiterals;

namespace kestrune::bench {

namespace {

bool makeFolder(const QByteArray &path)
{
    return ::mkdir(path.constData(), 0755) == 0 || errno == EEXIST;
}

bool writeBytes(const QByteArray &path, int bytes)
{
    const int descriptor = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    static const QByteArray content(12000, 'k');
    const bool written = bytes == 0 || ::write(descriptor, content.constData(), size_t(bytes)) == bytes;
    return ::close(descriptor) == 0 && written;
}

// `files` files in folders of a hundred, three levels down: top folders of 10 × 10 folders, the
// first of them five times as wide as the others, so that the work is not evenly spread from the
// top. One file in eight holds up to three blocks, the others are empty; every top folder also
// has a hidden file and a hidden folder, which neither contender should skip the same way.
bool buildTree(const QString &root, int files)
{
    std::mt19937 random(17);
    std::uniform_int_distribution<int> size(1, 12000);
    const int tops = files / 10'000 - 4;
    int written = 0;
    for (int top = 0; top < tops; ++top) {
        const QByteArray topFolder = QFile::encodeName(root) + "/top" + QByteArray::number(top);
        if (!makeFolder(topFolder) || !makeFolder(topFolder + "/.hidden")
            || !writeBytes(topFolder + "/.hidden/inside", 4000) || !writeBytes(topFolder + "/.hidden-file", 4000))
            return false;
        const int wide = top == 0 ? 50 : 10;
        for (int middle = 0; middle < wide; ++middle) {
            const QByteArray middleFolder = topFolder + "/folder" + QByteArray::number(middle);
            if (!makeFolder(middleFolder))
                return false;
            for (int leaf = 0; leaf < 10; ++leaf) {
                const QByteArray leafFolder = middleFolder + "/leaf" + QByteArray::number(leaf);
                if (!makeFolder(leafFolder))
                    return false;
                for (int file = 0; file < 100; ++file, ++written) {
                    const int bytes = file % 8 == 0 ? size(random) : 0;
                    if (!writeBytes(leafFolder + "/item" + QByteArray::number(file) + ".dat", bytes))
                        return false;
                }
            }
        }
    }
    return written == files;
}

QString treeName(int files)
{
    return u"tree-%1"_s.arg(files);
}

QString treeFor(BenchContext &context, int files)
{
    return context.tree(treeName(files), [files](const QString &root) { return buildTree(root, files); });
}

QString count(qint64 value)
{
    return QLocale(QLocale::English).toString(value);
}

// An independent sum of the same files: GNU find's block count of every item that is not a
// folder, hidden names pruned.
qint64 findSum(const QString &root)
{
    const ProcessRun run = runProcess(u"find"_s,
                                      {root, u"-mindepth"_s, u"1"_s, u"("_s, u"-name"_s, u".*"_s, u"-prune"_s, u")"_s,
                                       u"-o"_s, u"("_s, u"!"_s, u"-type"_s, u"d"_s, u"-printf"_s, u"%b\\n"_s, u")"_s});
    if (run.exitCode != 0)
        return -1;
    qint64 blocks = 0;
    for (const QByteArray &line : run.output.split('\n')) {
        if (!line.isEmpty())
            blocks += line.toLongLong();
    }
    return blocks * 512;
}

qint64 reportedSize(const QByteArray &json)
{
    const QJsonArray sizes = QJsonDocument::fromJson(json).object().value(u"sizes"_s).toArray();
    return sizes.size() == 1 ? qint64(sizes.at(0).toObject().value(u"allocatedSize"_s).toDouble(-1)) : -1;
}

struct Contest
{
    MeasuredRun ours; // the fastest run, with the largest peak seen in any run
    MeasuredRun baseline; // the same for the baseline
};

// Each program `repetitions` times in turns after one warm-up run of each.
Contest inTurns(int repetitions, const std::function<MeasuredRun()> &ours, const std::function<MeasuredRun()> &baseline)
{
    const auto keep = [](MeasuredRun &best, MeasuredRun run, bool first) {
        const qint64 peak = first ? run.peakResidentBytes : std::max(best.peakResidentBytes, run.peakResidentBytes);
        const bool failed = first ? run.exitCode != 0 : best.exitCode != 0 || run.exitCode != 0;
        if (first || run.milliseconds < best.milliseconds)
            best = std::move(run);
        best.peakResidentBytes = peak;
        if (failed)
            best.exitCode = -1;
    };
    Contest contest;
    ours();
    baseline();
    for (int i = 0; i < std::max(repetitions, 1); ++i) {
        keep(contest.ours, ours(), i == 0);
        keep(contest.baseline, baseline(), i == 0);
    }
    return contest;
}

BenchResult againstGdu(BenchContext &context, int files)
{
    BenchResult result;
    const QString gdu = QStandardPaths::findExecutable(u"gdu"_s);
    if (gdu.isEmpty()) {
        result.note = u"gdu is not installed (Debian package gdu): no peer to measure against"_s;
        return result;
    }
    const QString root = treeFor(context, files);
    if (root.isEmpty()) {
        result.note = u"could not build the tree"_s;
        return result;
    }
    const QString cli = QCoreApplication::applicationDirPath() + u"/kestrune-cli"_s;
    const Contest contest = inTurns(
        context.repetitions(),
        [&] {
            return runMeasured(cli, {u"size"_s, u"--json"_s, root});
        },
        [&] {
            return runMeasured(gdu, {u"-n"_s, u"-s"_s, u"-p"_s, u"--no-prefix"_s, root});
        });
    const qint64 measured = reportedSize(contest.ours.output);
    const qint64 independent = findSum(root);
    const double time = contest.ours.milliseconds / contest.baseline.milliseconds;
    const double memory
        = double(contest.ours.peakResidentBytes) / double(std::max<qint64>(contest.baseline.peakResidentBytes, 1));
    result.ours = milliseconds(contest.ours.milliseconds) + u", "_s + megabytes(contest.ours.peakResidentBytes);
    result.baseline = milliseconds(contest.baseline.milliseconds) + u", "_s
        + megabytes(contest.baseline.peakResidentBytes) + u" (gdu)"_s;
    result.result = times(time) + u", "_s + times(memory) + u" mem"_s;
    const bool exact = measured == independent;
    result.met = contest.ours.exitCode == 0 && contest.baseline.exitCode == 0 && exact && time <= 1.2 && memory <= 0.5;
    result.note = u"kestrune-cli size and gdu -n -s, wall time and peak resident set per process, %1 cores; "_s.arg(
        QThread::idealThreadCount());
    result.note += exact ? u"byte-exact: %1 bytes, as find's sum"_s.arg(count(measured))
                         : u"MISMATCH: %1 bytes reported, %2 by find"_s.arg(count(measured), count(independent));
    return result;
}

// In a fresh process whose threads may use the first two cores only, as under taskset -c 0,1:
// the walk with its helpers against the walk on the caller's thread alone.
BenchResult onTwoCores(BenchContext &context, int files)
{
    BenchResult result;
    const QString root = treeFor(context, files); // built by the parent process already
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(0, &cores);
    CPU_SET(1, &cores);
    if (root.isEmpty() || ::sched_setaffinity(0, sizeof cores, &cores) != 0) {
        result.note = root.isEmpty() ? u"could not build the tree"_s : u"could not keep to two cores"_s;
        return result;
    }
    qint64 shared = -1;
    qint64 alone = -2;
    const auto [ours, sequential] = bestOfInTurns(
        context.repetitions(), [&] { shared = platform::allocatedTreeSize(root); },
        [&] { alone = platform::allocatedTreeSize(root, 1); });
    const double ratio = ours / sequential;
    result.ours = milliseconds(ours);
    result.baseline = milliseconds(sequential) + u" (one thread)"_s;
    result.result = times(ratio);
    result.met = shared == alone && ratio <= 1.05;
    result.note = u"%1 cores seen; "_s.arg(QThread::idealThreadCount())
        + (shared == alone ? u"the same %1 bytes"_s.arg(count(shared))
                           : u"TOTALS DIFFER: %1 shared, %2 alone"_s.arg(count(shared), count(alone)));
    return result;
}

} // namespace

KESTRUNE_BENCH_ROW(11,
                   BenchRow {u"tree-300k"_s, u"size, one tree of 300,000 files"_s, u"≤ 1.20× gdu, ≤ 0.50× mem"_s, false,
                             [](BenchContext &context) { return againstGdu(context, 300'000); }});
KESTRUNE_BENCH_ROW(12,
                   BenchRow {u"tree-1m"_s, u"size, one tree of 1,000,000 files"_s, u"≤ 1.20× gdu, ≤ 0.50× mem"_s, false,
                             [](BenchContext &context) { return againstGdu(context, 1'000'000); }});
KESTRUNE_BENCH_ROW(13,
                   BenchRow {u"tree-2cores"_s, u"allocatedSize(), 1,000,000 files, 2 cores"_s, u"≤ 1.05×"_s, true,
                             [](BenchContext &context) { return onTwoCores(context, 1'000'000); },
                             [](BenchContext &context) { treeFor(context, 1'000'000); }});

} // namespace kestrune::bench
