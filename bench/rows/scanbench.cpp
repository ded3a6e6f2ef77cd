// scanInstalledApps over 1,000 bundles, against a floor that only lists the same folders and reads
// each Info.plist's bytes.

#include "benchcontext.h"
#include "benchregistry.h"
#include "benchsupport.h"
#include "benchtrees.h"
#include "catalogue/catalogscan.h"

#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kestrune::bench {

namespace {

std::string infoPlistOf(const std::string &bundle)
{
    return bundle + "/Contents/Info.plist";
}

// The same walk as the scan, in plain POSIX calls: folders to depth 2, each ".app" entry's
// Info.plist read whole, nothing parsed.
void floorWalk(const std::string &folder, int depth, qint64 &bytes, int &bundles)
{
    if (depth > CatalogScan::maxScanDepth)
        return;
    DIR *stream = ::opendir(folder.c_str());
    if (stream == nullptr)
        return;
    char buffer[65536];
    while (const dirent *entry = ::readdir(stream)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string name = entry->d_name;
        const std::string path = folder + '/' + name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0) {
            const int fd = ::open(infoPlistOf(path).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ssize_t got = 0;
                while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
                    bytes += got;
                ::close(fd);
            }
            ++bundles;
        } else if (entry->d_type == DT_DIR) {
            floorWalk(path, depth + 1, bytes, bundles);
        }
    }
    ::closedir(stream);
}

BenchResult run(BenchContext &context)
{
    BenchResult result;
    const QString mac = catalogueTree(context, 1000);
    if (mac.isEmpty()) {
        result.note = u"could not build the tree"_s;
        return result;
    }
    const TreeLocations locations(mac);
    qsizetype found = 0;
    int floorBundles = 0;
    qint64 floorBytes = 0;
    // Cheap runs: three times the usual repetitions, taken in turns with the floor.
    const auto [ours, floor] = bestOfInTurns(
        3 * context.repetitions(), [&] { found = CatalogScan::scanInstalledApps().size(); },
        [&] {
            floorBundles = 0;
            floorBytes = 0;
            for (const QString &folder : CatalogScan::applicationFolders())
                floorWalk(folder.toStdString(), 0, floorBytes, floorBundles);
        });
    const double ratio = ours / floor;
    result.ours = milliseconds(ours);
    result.baseline = milliseconds(floor) + u" (list + read)"_s;
    result.result = times(ratio);
    result.met = found == 1000 && floorBundles == 1000 && ratio <= 3.0;
    result.note = u"%1 bundles found, %2 KiB of Info.plist read by the floor"_s.arg(found).arg(floorBytes / 1024);
    return result;
}

} // namespace

KESTRUNE_BENCH_ROW(20, BenchRow {u"scan"_s, u"scanInstalledApps(), 1,000 bundles"_s, u"≤ 3.00×"_s, false, run});

} // namespace kestrune::bench
