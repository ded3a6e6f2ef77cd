// DiskUsage::allocatedSize over a tree of 100,000 files, against GNU du -s on the same tree.

#include "benchcontext.h"
#include "benchregistry.h"
#include "benchsupport.h"
#include "catalogue/diskusage.h"

#include <random>

#include <QLocale>

using namespace Qt::StringLiterals;

namespace kestrune::bench {

namespace {

constexpr int fileCount = 100'000;

// 10 × 10 × 10 folders of 100 files each, sizes from nothing to a few blocks, with hidden files
// and a hidden folder among them that neither contender should get wrong.
bool buildTree(const QString &root)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> size(0, 12000);
    int written = 0;
    for (int a = 0; a < 10; ++a) {
        for (int b = 0; b < 10; ++b) {
            for (int c = 0; c < 10; ++c) {
                const QString folder = u"%1/a%2/b%3/c%4"_s.arg(root).arg(a).arg(b).arg(c);
                for (int f = 0; f < 100; ++f, ++written) {
                    if (!writeFileOfSize(u"%1/file%2.dat"_s.arg(folder).arg(f), size(random)))
                        return false;
                }
            }
        }
        if (!writeFileOfSize(u"%1/a%2/.hidden-file"_s.arg(root).arg(a), 50000)
            || !writeFileOfSize(u"%1/a%2/.hidden-folder/inside.dat"_s.arg(root).arg(a), 50000))
            return false;
    }
    return written == fileCount;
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

BenchResult run(BenchContext &context)
{
    BenchResult result;
    const QString root = context.tree(u"files-100000"_s, buildTree);
    if (root.isEmpty()) {
        result.note = u"could not build the tree"_s;
        return result;
    }
    qint64 measured = 0;
    bool duRan = true;
    const auto [ours, du] = bestOfInTurns(
        context.repetitions(), [&] { measured = DiskUsage::allocatedSize(root); },
        [&] {
            duRan = duRan && runProcess(u"du"_s, {u"-s"_s, u"-B1"_s, root}).exitCode == 0;
        });
    const qint64 independent = findSum(root);
    const double ratio = ours / du;
    result.ours = milliseconds(ours);
    result.baseline = milliseconds(du) + u" (du -s)"_s;
    result.result = times(ratio);
    const bool exact = measured == independent;
    result.met = duRan && exact && ratio <= 1.0;
    const QLocale english(QLocale::English);
    result.note = exact
        ? u"byte-exact: %1 bytes, as find's sum of the same files"_s.arg(english.toString(measured))
        : u"MISMATCH: %1 bytes measured, %2 by find"_s.arg(english.toString(measured), english.toString(independent));
    if (!duRan)
        result.note += u"; du failed"_s;
    return result;
}

} // namespace

KESTRUNE_BENCH_ROW(10, BenchRow {u"diskusage"_s, u"allocatedSize(), 100,000 files"_s, u"≤ 1.00×"_s, false, run});

} // namespace kestrune::bench
