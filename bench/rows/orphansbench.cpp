// OrphanFinder::find() over a Library of 10,000 entries, 2,000 of which need a workspace lookup,
// answered by the real workspace lookup, new for each run so that each run builds its index: against
// a floor that does what any search must, listing the same folders once and measuring every item
// reported. And the real workspace lookup: 2,000 lookups over the 1,000 bundles of the catalogue
// tree, against the catalogue's own walk that reads every Info.plist once.

#include "benchcontext.h"
#include "benchregistry.h"
#include "benchsupport.h"
#include "benchtrees.h"
#include "catalogue/catalogscan.h"
#include "orphans/orphanfinder.h"
#include "platform/applicationlookup.h"
#include "platform/filesystem.h"
#include "platform/locations.h"

#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;

namespace kestrune::bench {

namespace {

constexpr int entryCount = 10'000;
constexpr int lookupCount = 2'000;
constexpr int installedCount = 100;
constexpr int launchPlistCount = 40;

// A workspace that answers every question at once, with "found" or "not found" as told.
class InstantLookup final : public platform::ApplicationLookup
{
public:
    explicit InstantLookup(bool finds) : m_finds(finds) { }
    std::optional<QString> urlForApplication(const QString &) override
    {
        if (m_finds)
            return u"/Applications/Found.app"_s;
        return std::nullopt;
    }

private:
    bool m_finds;
};

QStringList libraryFolders(const QString &library)
{
    QStringList folders;
    for (const OrphanLocation &location : OrphanFinder::orphanLocations())
        folders.append(library + u'/' + location.folder);
    folders.append(library + u"/LaunchAgents"_s);
    return folders;
}

QByteArray launchPlist(const QString &label, const QString &program)
{
    return u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n"
           "\t<key>Label</key>\n\t<string>%1</string>\n"
           "\t<key>ProgramArguments</key>\n\t<array>\n\t\t<string>%2</string>\n\t</array>\n"
           "\t<key>RunAtLoad</key>\n\t<true/>\n"
           "</dict>\n</plist>\n"_s.arg(label, program)
               .toUtf8();
}

// 100 installed applications; in the nine folders, 2,000 names of vendors that are gone (a
// quarter of them folders holding a file) and 7,960 that the local rules settle: names in the
// families of installed applications, Apple's and ignored families, and names that are no
// identifiers; in LaunchAgents, 40 plists, half of whose programs are gone.
bool buildTree(const QString &tree)
{
    for (int i = 0; i < installedCount; ++i) {
        if (!writeFile(u"%1/root/Applications/Application %2.app/Contents/Info.plist"_s.arg(tree).arg(i),
                       sampleInfoPlist(i, i % 2 == 0)))
            return false;
    }
    const QString library = tree + u"/home/Library"_s;
    const QStringList folders = libraryFolders(library);
    for (const QString &folder : folders) {
        if (!QDir().mkpath(folder))
            return false;
    }
    for (int i = 0; i < lookupCount; ++i) {
        const QString path = folders.at(i % 9) + u"/com.gone%1.product"_s.arg(i);
        if (!(i % 4 == 0 ? writeFileOfSize(path + u"/data"_s, 4096) : writeFileOfSize(path + u".plist"_s, 1024)))
            return false;
    }
    for (int i = 0; i < entryCount - lookupCount - launchPlistCount; ++i) {
        QString name;
        switch (i % 4) {
        case 0:
            name = u"com.vendor%1.Application%1.helper%2.plist"_s.arg(i % installedCount).arg(i);
            break;
        case 1:
            name = u"com.apple.service%1.plist"_s.arg(i);
            break;
        case 2:
            name = u"io.sentry.session%1"_s.arg(i);
            break;
        default:
            name = u"Shared Data %1"_s.arg(i);
            break;
        }
        if (!writeFileOfSize(folders.at(i % 9) + u'/' + name, 1024))
            return false;
    }
    for (int i = 0; i < launchPlistCount; ++i) {
        const QString label = u"com.agent%1.helper"_s.arg(i);
        const QString program = i % 2 == 0 ? u"/Applications/Gone %1.app/Contents/MacOS/agent"_s.arg(i) : u"/bin/sh"_s;
        if (!writeFile(folders.last() + u'/' + label + u".plist"_s, launchPlist(label, program)))
            return false;
    }
    return true;
}

// The floor in plain POSIX calls: each folder listed once, each launch plist read whole.
void listOnce(const QStringList &folders, int &entries)
{
    char buffer[65536];
    for (const QString &folder : folders) {
        const std::string base = folder.toStdString();
        const bool launchAgents = folder.endsWith(u"/LaunchAgents"_s);
        DIR *stream = ::opendir(base.c_str());
        if (stream == nullptr)
            continue;
        while (const dirent *entry = ::readdir(stream)) {
            if (entry->d_name[0] == '.')
                continue;
            ++entries;
            if (!launchAgents)
                continue;
            const int fd = ::open((base + '/' + entry->d_name).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            while (::read(fd, buffer, sizeof buffer) > 0) { }
            ::close(fd);
        }
        ::closedir(stream);
    }
}

// What DiskUsage counts, in plain POSIX calls: the allocated bytes of a file, or of every visible
// file under a folder, links not followed.
qint64 allocatedBytes(int parent, const char *name)
{
    struct stat status = {};
    if (::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    if (!S_ISDIR(status.st_mode))
        return qint64(status.st_blocks) * 512;
    qint64 total = 0;
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return total;
    DIR *stream = ::fdopendir(folder);
    if (stream == nullptr) {
        ::close(folder);
        return total;
    }
    while (const dirent *entry = ::readdir(stream)) {
        if (entry->d_name[0] != '.')
            total += allocatedBytes(::dirfd(stream), entry->d_name);
    }
    ::closedir(stream);
    return total;
}

qint64 measureEach(const QList<RelatedFile> &items)
{
    qint64 total = 0;
    for (const RelatedFile &item : items)
        total += allocatedBytes(AT_FDCWD, item.path.toLocal8Bit().constData());
    return total;
}

qint64 reportedBytes(const QList<RelatedFile> &items)
{
    qint64 total = 0;
    for (const RelatedFile &item : items)
        total += item.sizeBytes.value_or(0);
    return total;
}

BenchResult runFinder(BenchContext &context)
{
    BenchResult result;
    const QString tree = context.tree(u"orphans-10000"_s, buildTree);
    if (tree.isEmpty()) {
        result.note = u"could not build the tree"_s;
        return result;
    }
    const TreeLocations locations(tree);
    const QStringList folders = libraryFolders(tree + u"/home/Library"_s);

    // The product's own workspace lookup, new for each run: its first question walks the
    // application folders; the 2,000 after it are answered from its index.
    std::unique_ptr<platform::ServiceOverride<platform::ApplicationLookup>> realLookup;
    platform::IndexedApplicationLookup *lookup = nullptr;
    const auto newLookup = [&] {
        realLookup.reset();
        auto fresh = std::make_unique<platform::IndexedApplicationLookup>();
        lookup = fresh.get();
        realLookup = std::make_unique<platform::ServiceOverride<platform::ApplicationLookup>>(std::move(fresh));
    };
    newLookup();
    QList<RelatedFile> reported = QCoro::waitFor(OrphanFinder::find());
    int entries = 0;
    qint64 floorBytes = 0;
    const auto [ours, floor] = bestOfInTurns(
        context.repetitions(),
        [&] {
            newLookup();
            reported = QCoro::waitFor(OrphanFinder::find());
        },
        [&] {
            entries = 0;
            listOnce(folders, entries);
            floorBytes = measureEach(reported);
        });
    const int walks = lookup->walkCount();
    const int infoPlistReads = lookup->infoPlistReadCount();
    realLookup.reset();

    // The hand-over alone: a stand-in that answers at once, but only when asked on its own thread.
    qsizetype reportedByStandIn = 0;
    double standIn = 0;
    {
        const platform::ServiceOverride<platform::ApplicationLookup> instant(std::make_unique<InstantLookup>(false));
        standIn = bestOfMilliseconds(context.repetitions(),
                                     [&] { reportedByStandIn = QCoro::waitFor(OrphanFinder::find()).size(); });
    }
    qsizetype reportedWhenFound = 0;
    double whenFound = 0;
    {
        const platform::ServiceOverride<platform::ApplicationLookup> instant(std::make_unique<InstantLookup>(true));
        whenFound = bestOfMilliseconds(context.repetitions(),
                                       [&] { reportedWhenFound = QCoro::waitFor(OrphanFinder::find()).size(); });
    }

    // The same folders listed by the platform's own listing, which the finder cannot do without.
    const double platformListing = bestOfMilliseconds(context.repetitions(), [&] {
        for (const QString &folder : folders)
            platform::listDirectory(folder);
    });

    const double ratio = ours / floor;
    result.ours = milliseconds(ours);
    result.baseline = milliseconds(floor) + u" (list, measure)"_s;
    result.result = times(ratio);
    const qsizetype expected = lookupCount + launchPlistCount / 2;
    const bool sameBytes = reportedBytes(reported) == floorBytes;
    result.met = reported.size() == expected && reportedByStandIn == expected
        && reportedWhenFound == launchPlistCount / 2 && entries == entryCount && sameBytes && walks == 1
        && infoPlistReads == 0 && ratio <= 2.0;
    result.note
        = u"%1 leftovers reported and measured (%2); the workspace walked %3 time, reading %4 Info.plists "
          "the search had read; a stand-in workspace answering on its own thread: %5 (%6); one finding "
          "every name: %7 (%8); the platform's listing of the same folders alone: %9 (%10)"_s.arg(reported.size())
              .arg(sameBytes ? u"the floor's bytes"_s : u"NOT the floor's bytes"_s)
              .arg(walks)
              .arg(infoPlistReads)
              .arg(milliseconds(standIn), times(standIn / floor), milliseconds(whenFound), times(whenFound / floor),
                   milliseconds(platformListing), times(platformListing / floor));
    return result;
}

BenchResult runLookup(BenchContext &context)
{
    BenchResult result;
    const QString mac = catalogueTree(context, 1000);
    if (mac.isEmpty()) {
        result.note = u"could not build the tree"_s;
        return result;
    }
    const TreeLocations locations(mac);
    QStringList identifiers;
    for (int i = 0; i < lookupCount; ++i)
        identifiers.append(u"com.vendor%1.Application%1"_s.arg(i));

    // A fresh lookup each time: its first question walks the folders.
    int found = 0;
    int walks = 0;
    const auto lookUpAll = [&](std::chrono::milliseconds trustInterval) {
        platform::IndexedApplicationLookup lookup(trustInterval);
        found = 0;
        for (const QString &identifier : std::as_const(identifiers))
            found += lookup.urlForApplication(identifier).has_value() ? 1 : 0;
        walks = lookup.walkCount();
    };
    const double ours = bestOfMilliseconds(
        context.repetitions(), [&] { lookUpAll(platform::IndexedApplicationLookup::defaultTrustInterval); });
    const int walksByDefault = walks;
    const double checkingEach
        = bestOfMilliseconds(context.repetitions(), [&] { lookUpAll(std::chrono::milliseconds(0)); });
    qsizetype bundles = 0;
    const double oneWalk = bestOfMilliseconds(context.repetitions(),
                                              [&] { bundles = CatalogScan::installedBundleIdentifiers().size(); });

    const double ratio = ours / oneWalk;
    result.ours = milliseconds(ours);
    result.baseline = milliseconds(oneWalk) + u" (the catalogue's identifier walk)"_s;
    result.result = times(ratio);
    result.met = found == 1000 && bundles == 1000 && walksByDefault == 1 && ratio <= 3.0;
    result.note = u"%1 of 2,000 found in %2 walk; checking the folders before every answer: %3; a walk per "
                  "lookup would take about %4"_s.arg(found)
                      .arg(walksByDefault)
                      .arg(milliseconds(checkingEach), milliseconds(oneWalk * lookupCount));
    return result;
}

} // namespace

KESTRUNE_BENCH_ROW(70,
                   BenchRow {u"orphans"_s, u"OrphanFinder::find(), 10,000 entries, 2,000 lookups"_s, u"≤ 2.00×"_s,
                             false, runFinder});
KESTRUNE_BENCH_ROW(71,
                   BenchRow {u"orphans-lookup"_s, u"workspace lookup, 2,000 over 1,000 bundles"_s, u"≤ 3.00×"_s, false,
                             runLookup});

} // namespace kestrune::bench
