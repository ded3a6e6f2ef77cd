// measureAllSizes over 200 bundles, six at a time, against measuring them one after another, each
// on one thread (a single walk would otherwise borrow the idle cores itself).

#include "benchcontext.h"
#include "benchregistry.h"
#include "benchsupport.h"
#include "benchtrees.h"
#include "catalogue/applistviewmodel.h"
#include "catalogue/diskusage.h"
#include "platform/diskwalk.h"

#include <QThread>

using namespace Qt::StringLiterals;

namespace kestrune::bench {

namespace {

// Both contenders work on the same 200 bundles: measureAllSizes() through the model, then a plain
// loop over the paths the model listed. The row passes only if both arrive at the same total.
BenchResult run(BenchContext &context)
{
    BenchResult result;
    const QString mac = catalogueTree(context, 200, 200);
    if (mac.isEmpty()) {
        result.note = u"could not build the tree"_s;
        return result;
    }
    const TreeLocations locations(mac);

    AppListViewModel model;
    model.setSizeMeasurement([](QString) -> QCoro::Task<qint64> { co_return 0; });
    QCoro::waitFor(model.refresh());
    model.setSizeMeasurement([](QString path) { return DiskUsage::allocatedSizeInBackground(path); });
    const QList<InstalledApp> apps = model.apps();

    qint64 sequentialTotal = 0;
    const auto [ours, sequential] = bestOfInTurns(
        context.repetitions(), [&] { QCoro::waitFor(model.measureAllSizes()); },
        [&] {
            // The pass runs once per repetition, so without the reset the total would add up over
            // all of them.
            sequentialTotal = 0;
            for (const InstalledApp &app : apps)
                sequentialTotal += platform::allocatedTreeSize(app.path, 1);
        });
    qint64 parallelTotal = 0;
    // A bundle left without a size takes 1 off the total, where a 0 would look like an empty
    // bundle.
    for (const InstalledApp &app : model.apps())
        parallelTotal += app.bundleSizeBytes.value_or(-1);

    // Sequential time is on top, so higher is better: 1,200 ms against 300 ms gives 4.00×.
    const double speedUp = sequential / ours;
    const int cores = QThread::idealThreadCount();
    result.ours = milliseconds(ours);
    result.baseline = milliseconds(sequential) + u" (one at a time, one thread)"_s;
    result.result = times(speedUp) + u" throughput"_s;
    // Below six cores the speed is not judged, but the bundle count and equal totals still are.
    result.met = apps.size() == 200 && parallelTotal == sequentialTotal && (cores < 6 || speedUp >= 3.0);
    result.note = u"%1 bundles, %2 cores%3"_s.arg(apps.size())
                      .arg(cores)
                      .arg(parallelTotal == sequentialTotal ? QString() : u"; TOTALS DIFFER"_s);
    if (cores < 6)
        result.note += u" (the target assumes 6 or more)"_s;
    return result;
}

} // namespace

KESTRUNE_BENCH_ROW(30,
                   BenchRow {u"measure-all"_s, u"measureAllSizes(), 200 bundles"_s, u"≥ 3.00× (6+ cores)"_s, false,
                             run});

} // namespace kestrune::bench
