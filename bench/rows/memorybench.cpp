// The memory a catalogue of 1,000 bundles takes, icons not yet drawn, above the empty process.

#include "benchcontext.h"
#include "benchregistry.h"
#include "benchsupport.h"
#include "benchtrees.h"
#include "catalogue/applistviewmodel.h"

using namespace Qt::StringLiterals;

namespace kestrune::bench {

namespace {

constexpr qint64 limit = 50'000'000;

BenchResult run(BenchContext &context)
{
    BenchResult result;
    const qint64 empty = residentBytes(); // an isolated row starts in a fresh process
    const QString mac = catalogueTree(context, 1000); // built by the parent process already
    if (mac.isEmpty()) {
        result.note = u"could not build the tree"_s;
        return result;
    }
    const TreeLocations locations(mac);
    AppListViewModel model;
    QCoro::waitFor(model.refresh());
    const qint64 full = residentBytes();
    const qint64 added = full - empty;
    result.ours = megabytes(full);
    result.baseline = megabytes(empty) + u" (empty)"_s;
    result.result = u"+"_s + megabytes(added);
    result.met = model.apps().size() == 1000 && added < limit;
    result.note = u"%1 records, sizes measured, no icon decoded"_s.arg(model.apps().size());
    return result;
}

} // namespace

KESTRUNE_BENCH_ROW(40,
                   BenchRow {u"memory"_s, u"catalogue memory, 1,000 bundles"_s, u"< +50 MB"_s, true, run,
                             [](BenchContext &context) { catalogueTree(context, 1000); }});

} // namespace kestrune::bench
