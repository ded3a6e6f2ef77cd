// UninstallViewModel::zap() of a bundle and the 1,000 ticked items the finder found for it, against
// one mv of the same items into the Trash folder (mv only renames), and against `gio trash` of the
// same 1,001 paths, which writes a record for each item too. zap() hands the items to the Trash in
// one batch: every record is written and made durable before the items are renamed one by one.

#include "benchcontext.h"
#include "benchregistry.h"
#include "benchsupport.h"
#include "benchtrees.h"
#include "catalogue/installedapp.h"
#include "platform/trash.h"
#include "removal/uninstallviewmodel.h"

#include <chrono>
#include <limits>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;

namespace kestrune::bench {

namespace {

constexpr int itemCount = 1000;

// A bundle with an executable, and per-host preferences of its identifier: the finder ticks each.
bool buildTree(const QString &tree)
{
    const QString bundle = tree + u"/root/Applications/Example.app"_s;
    const QByteArray info = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                            "<key>CFBundleIdentifier</key><string>com.example.app</string>"
                            "<key>CFBundleName</key><string>Example</string></dict></plist>\n";
    if (!writeFile(bundle + u"/Contents/Info.plist"_s, info)
        || !writeFileOfSize(bundle + u"/Contents/MacOS/Example"_s, 40000)
        || !QDir().mkpath(tree + u"/home/.local/share/Trash/files"_s)
        || !QDir().mkpath(tree + u"/home/.local/share/Trash/info"_s))
        return false;
    for (int i = 0; i < itemCount; ++i) {
        const QString name = u"com.example.app.%1.plist"_s.arg(i, 8, 16, QChar(u'0'));
        if (!writeFileOfSize(tree + u"/home/Library/Preferences/ByHost/"_s + name, 1200))
            return false;
    }
    return true;
}

struct Uninstall
{
    double milliseconds = 0;
    qsizetype found = 0;
    UninstallViewModel::ZapSummary summary;
    qsizetype records = 0;
};

// The scan is not timed: it is the same for both contenders' lists.
Uninstall uninstall(const QString &tree)
{
    const TreeLocations locations(tree);
    const platform::ServiceOverride<platform::Trash> trash(std::make_unique<platform::FreedesktopTrash>(
        platform::TrashOwner {unsigned(::geteuid()), tree + u"/home/.local/share"_s}));
    UninstallViewModel model(InstalledApp::fromBundle(tree + u"/root/Applications/Example.app"_s));
    QCoro::waitFor(model.scan());
    Uninstall result;
    result.found = model.selectedFiles().size();
    const auto start = std::chrono::steady_clock::now();
    result.summary = QCoro::waitFor(model.zap());
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    result.milliseconds = elapsed.count();
    result.records = QDir(tree + u"/home/.local/share/Trash/info"_s).entryList(QDir::Files).size();
    return result;
}

double moveWithMv(const QString &tree, bool &moved)
{
    QStringList arguments {u"-t"_s, tree + u"/home/.local/share/Trash/files"_s,
                           tree + u"/root/Applications/Example.app"_s};
    const QString folder = tree + u"/home/Library/Preferences/ByHost"_s;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        arguments.append(folder + u'/' + name);
    const auto start = std::chrono::steady_clock::now();
    moved = runProcess(u"mv"_s, arguments).exitCode == 0 && arguments.size() == itemCount + 3;
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

QString loadAverage()
{
    QFile file(u"/proc/loadavg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return u"unknown"_s;
    return QString::fromLatin1(file.readAll()).section(u' ', 0, 0);
}

// Each contender gets a fresh tree for every run, built and synced before the clock starts.
BenchResult run(BenchContext &context)
{
    BenchResult result;
    double ours = std::numeric_limits<double>::max();
    double baseline = std::numeric_limits<double>::max();
    Uninstall last;
    bool mvMoved = true;
    bool built = true;
    for (int repetition = 0; repetition <= context.repetitions() && built; ++repetition) {
        const QString tree = context.workFolder() + u"/uninstall-%1"_s.arg(repetition);
        built = buildTree(tree + u"/ours"_s) && buildTree(tree + u"/mv"_s);
        ::sync();
        last = uninstall(tree + u"/ours"_s);
        bool moved = false;
        const double mv = moveWithMv(tree + u"/mv"_s, moved);
        mvMoved = mvMoved && moved;
        QDir(tree).removeRecursively();
        if (repetition == 0)
            continue; // the warm-up run
        ours = std::min(ours, last.milliseconds);
        baseline = std::min(baseline, mv);
    }
    if (!built) {
        result.note = u"could not build the tree"_s;
        return result;
    }
    const bool complete = last.found == itemCount && last.summary.succeeded == itemCount + 1 && last.summary.failed == 0
        && last.summary.appRemoved && last.records == itemCount + 1;
    result.ours = milliseconds(ours);
    result.baseline = milliseconds(baseline) + u" (mv)"_s;
    result.result = times(ours / baseline);
    result.met = complete && mvMoved;
    result.note
        = u"%1 items found and ticked, %2 moved with %3 Trash records (%4 per item); mv renames only"_s.arg(last.found)
              .arg(last.summary.succeeded)
              .arg(last.records)
              .arg(milliseconds(ours / (itemCount + 1)));
    return result;
}

} // namespace

namespace {

QStringList treeItems(const QString &tree)
{
    QStringList paths {tree + u"/root/Applications/Example.app"_s};
    const QString folder = tree + u"/home/Library/Preferences/ByHost"_s;
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name))
        paths.append(folder + u'/' + name);
    return paths;
}

QProcessEnvironment treeEnvironment(const QString &tree)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_DATA_HOME"_s, tree + u"/home/.local/share"_s);
    return environment;
}

double trashWithGio(const QString &tree, bool &moved)
{
    const QStringList paths = treeItems(tree);
    QProcess gio;
    gio.setProcessEnvironment(treeEnvironment(tree));
    gio.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto start = std::chrono::steady_clock::now();
    gio.start(u"gio"_s, QStringList {u"trash"_s} + paths);
    moved = gio.waitForFinished(-1) && gio.exitStatus() == QProcess::NormalExit && gio.exitCode() == 0
        && paths.size() == itemCount + 1;
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

// The records of the tree's home Trash as trash-list reads them back: one line per item.
qsizetype listedRecords(const QString &tree)
{
    QProcess list;
    list.setProcessEnvironment(treeEnvironment(tree));
    list.start(u"trash-list"_s, {});
    if (!list.waitForFinished(-1) || list.exitStatus() != QProcess::NormalExit)
        return -1;
    qsizetype count = 0;
    for (const QByteArray &line : list.readAllStandardOutput().split('\n')) {
        if (line.contains(' ' + QFile::encodeName(tree) + '/'))
            ++count;
    }
    return count;
}

BenchResult runAgainstGio(BenchContext &context)
{
    BenchResult result;
    double ours = std::numeric_limits<double>::max();
    double baseline = std::numeric_limits<double>::max();
    Uninstall last;
    qsizetype oursListed = 0;
    qsizetype gioListed = 0;
    bool gioMoved = true;
    bool built = true;
    for (int repetition = 0; repetition <= context.repetitions() && built; ++repetition) {
        const QString tree = context.workFolder() + u"/uninstall-gio-%1"_s.arg(repetition);
        built = buildTree(tree + u"/ours"_s) && buildTree(tree + u"/gio"_s);
        ::sync();
        // Turn about, so that a busy moment of the machine does not always fall on the same one.
        bool moved = false;
        double gio = 0;
        if (repetition % 2 == 0) {
            last = uninstall(tree + u"/ours"_s);
            gio = trashWithGio(tree + u"/gio"_s, moved);
        } else {
            gio = trashWithGio(tree + u"/gio"_s, moved);
            last = uninstall(tree + u"/ours"_s);
        }
        gioMoved = gioMoved && moved;
        oursListed = listedRecords(tree + u"/ours"_s);
        gioListed = listedRecords(tree + u"/gio"_s);
        QDir(tree).removeRecursively();
        if (repetition == 0)
            continue; // the warm-up run
        ours = std::min(ours, last.milliseconds);
        baseline = std::min(baseline, gio);
    }
    if (!built) {
        result.note = u"could not build the tree"_s;
        return result;
    }
    const bool complete = last.found == itemCount && last.summary.succeeded == itemCount + 1 && last.summary.failed == 0
        && last.summary.appRemoved && last.records == itemCount + 1 && oursListed == itemCount + 1;
    result.ours = milliseconds(ours);
    result.baseline = milliseconds(baseline) + u" (gio trash)"_s;
    result.result = times(ours / baseline);
    result.met = complete && gioMoved && ours <= 2 * baseline;
    result.note
        = u"%1 moved, %2 records read back by trash-list (gio: %3); %4 cores, load %5"_s.arg(last.summary.succeeded)
              .arg(oursListed)
              .arg(gioListed)
              .arg(QThread::idealThreadCount())
              .arg(loadAverage());
    return result;
}

} // namespace

KESTRUNE_BENCH_ROW(50, BenchRow {u"uninstall"_s, u"zap(), bundle and 1,000 items"_s, u"reported"_s, false, run});
KESTRUNE_BENCH_ROW(51,
                   BenchRow {u"uninstall-gio"_s, u"zap() against gio trash, 1,001 items"_s, u"≤ 2.00× gio"_s, false,
                             runAgainstGio});

} // namespace kestrune::bench
