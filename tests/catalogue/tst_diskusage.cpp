/*
 * Checks the disk sizes reported by DiskUsage and by the platform walk against sums taken
 * separately with lstat, and checks how a byte count is worded per locale. Helpers build trees of
 * known shapes and add up their blocks by plain recursion, and the tests compare those sums with
 * the walk on one, two or more threads. Cases that need refused folders, a low descriptor limit or
 * a private mount run as scenarios in a child process, which prints its numbers on stdout for the
 * parent to parse. Small fixtures are written once in initTestCase, while the large trees are
 * built when a test first asks for their shape and then shared.
 */
#include "catalogue/diskusage.h"
#include "catalogue/sizetext.h"
#include "platform/diskwalk.h"
#include "support/await.h"
#include "support/testmain.h"
#include "support/treebuilder.h"
#include "support/unprivileged.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// What one item occupies, read independently of the code under test.
qint64 blocksOf(const QByteArray &path)
{
    // lstat, not stat: a link must report its own blocks, and a dangling or looping link must not
    // fail. A failure gives -1, which no real item can have, so callers can tell it from an empty
    // file.
    struct stat status = {};
    if (::lstat(path.constData(), &status) != 0)
        return -1;
    // Linux counts st_blocks in units of 512 bytes whatever the block size of the file system, so
    // a 1-byte file held in one 4096-byte block has 8 of them: 8 * 512 = 4096.
    return qint64(status.st_blocks) * 512;
}

// For names that Qt can represent. A name that is not valid in the file system encoding has to go
// to the QByteArray overload, as m_rawName does.
qint64 blocksOf(const QString &path)
{
    return blocksOf(QFile::encodeName(path));
}

constexpr int deepLevels = 60; // deeper than the walk keeps descriptors for

// Enough threads for folders to be handed out on any machine.
constexpr int manyThreads = 8;

// What the files below a folder occupy, hidden items left out and links not followed, summed by
// plain recursion over paths: independent of the walk under test.
qint64 independentSum(const QByteArray &folder)
{
    // opendir follows a link given as the root, so pass a real folder. A folder that cannot be
    // opened adds 0, just as an empty one does.
    DIR *stream = ::opendir(folder.constData());
    if (stream == nullptr)
        return 0;
    qint64 total = 0;
    while (const dirent *entry = ::readdir(stream)) {
        // The test on the first character drops hidden items and also "." and "..", without which
        // the recursion would never end.
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray path = folder + '/' + entry->d_name;
        struct stat status = {};
        if (::lstat(path.constData(), &status) != 0)
            continue;
        // A folder adds only what lies below it, not its own blocks. The stream stays open during
        // the recursion, so this sum uses one descriptor per level of the tree, unlike the walk it
        // checks.
        total += S_ISDIR(status.st_mode) ? independentSum(path) : qint64(status.st_blocks) * 512;
    }
    ::closedir(stream);
    return total;
}

qint64 independentSum(const QString &folder)
{
    return independentSum(QFile::encodeName(folder));
}

// Creates or empties the file and fills it with `bytes` characters in a single write. A short
// write counts as failure, and 0 bytes is valid and leaves an empty file.
bool writeSized(const QByteArray &path, int bytes)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const QByteArray content(bytes, 'x');
    const bool written = ::write(fd, content.constData(), size_t(bytes)) == bytes;
    // close comes first in the condition so that the descriptor is released even when the write
    // failed; its own result matters too, as some file systems report write errors only there.
    return ::close(fd) == 0 && written;
}

// A chain of `depth` folders, each holding a file and a side folder with a file of its own.
bool makeDeepTree(const QString &root, int depth)
{
    QByteArray folder = QFile::encodeName(root);
    // mkdir also fails when the folder exists, so the tree is only ever built into a new folder.
    if (::mkdir(folder.constData(), 0755) != 0)
        return false;
    for (int level = 0; level < depth; ++level) {
        // The file in each folder grows by a byte per level, from 1 at the root. For a depth of
        // 300 this makes 601 folders and 600 files, the last "d" staying empty.
        if (!writeSized(folder + "/f", 1 + level) || ::mkdir((folder + "/side").constData(), 0755) != 0
            || !writeSized(folder + "/side/g", 5000) || ::mkdir((folder + "/d").constData(), 0755) != 0)
            return false;
        // Each level lengthens the path by two bytes. A depth of 1200 adds 2400, which still fits
        // Linux's limit of 4096 for a path passed to a system call; a much deeper tree could not
        // be built this way.
        folder += "/d";
    }
    return true;
}

// `count` folders side by side, each with a file and a sub-folder holding another.
bool makeWideTree(const QString &root, int count)
{
    const QByteArray folder = QFile::encodeName(root);
    if (::mkdir(folder.constData(), 0755) != 0)
        return false;
    for (int i = 0; i < count; ++i) {
        const QByteArray child = folder + "/w" + QByteArray::number(i);
        // Children w0, w7, w14 and so on get 9000 bytes instead of 10, so the folders do not all
        // weigh the same. A count of 600 gives 1201 folders, the root included.
        if (::mkdir(child.constData(), 0755) != 0 || !writeSized(child + "/a", i % 7 == 0 ? 9000 : 10)
            || ::mkdir((child + "/in").constData(), 0755) != 0 || !writeSized(child + "/in/b", 100))
            return false;
    }
    return true;
}

// `fanOut` folders in every folder down to `levels`, three files in each.
bool makeBushyTree(const QByteArray &folder, int fanOut, int levels)
{
    // Makes its own folder first, then its files, then recurses, so the parent of `folder` must
    // exist and `folder` must not.
    if (::mkdir(folder.constData(), 0755) != 0)
        return false;
    for (int i = 0; i < 3; ++i) {
        // The sizes are 0, 700 and 1400 bytes, so an empty file is part of every folder.
        if (!writeSized(folder + "/file" + QByteArray::number(i), 700 * i))
            return false;
    }
    // `levels` counts down and at 0 a folder gets files only. A fan-out of 6 with 4 levels gives 1
    // + 6 + 36 + 216 + 1296 = 1555 folders and 4665 files.
    for (int i = 0; levels > 0 && i < fanOut; ++i) {
        if (!makeBushyTree(folder + "/b" + QByteArray::number(i), fanOut, levels - 1))
            return false;
    }
    return true;
}

// A bushy tree in which one file has a name in every folder: each name counts.
bool makeHardLinkedTree(const QString &root)
{
    const QByteArray folder = QFile::encodeName(root);
    // The tree must come first: it creates the folders that the links go into. With a fan-out of 4
    // and 3 levels it has 1 + 4 + 16 + 64 = 85 folders.
    if (!makeBushyTree(folder, 4, 3) || !writeSized(folder + "/shared", 20000))
        return false;
    // The links go into the 16 folders two levels down, b0/b0 to b3/b3. With "shared" itself the
    // file has 17 names, and a correct total holds its blocks 17 times.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const QByteArray name = folder + "/b" + QByteArray::number(i) + "/b" + QByteArray::number(j) + "/link";
            if (::link((folder + "/shared").constData(), name.constData()) != 0)
                return false;
        }
    }
    return true;
}

// Open descriptors of this process.
int openDescriptors()
{
    // QDir::System is needed because descriptors open on pipes, sockets or devices are not regular
    // files. Folders are not asked for, so a descriptor open on one, such as that of the listing
    // itself, is left out.
    return int(QDir(u"/proc/self/fd"_s).entryList(QDir::Files | QDir::System).size());
}

} // namespace

// Measures a path as the unprivileged user sees it.
KESTRUNE_TEST_SCENARIO(measure)
{
    std::printf("%lld\n", static_cast<long long>(DiskUsage::allocatedSize(arguments.value(0))));
    return 0;
}

// Measures a path with a given number of threads while the process may open only `headroom`
// descriptors more than it has open: a walk that needed more would miss folders.
KESTRUNE_TEST_SCENARIO(measureWithFewDescriptors)
{
    // Arguments are the path, the number of threads and the headroom. This has to be a process of
    // its own: the limit holds for the whole process, and an unprivileged one cannot raise a hard
    // limit again.
    const int threads = arguments.value(1).toInt();
    // With 5 descriptors open and a headroom of 40 the limit is 45. The count is taken before the
    // walk starts, so everything the walk opens has to fit in the headroom.
    const rlim_t limit = rlim_t(openDescriptors() + arguments.value(2).toInt());
    const struct rlimit descriptors
    {
        limit, limit
    };
    // Exit code 3 tells the parent that the limit was not set, so that an unlimited walk is not
    // mistaken for a frugal one.
    if (::setrlimit(RLIMIT_NOFILE, &descriptors) != 0)
        return 3;
    std::printf("%lld\n", static_cast<long long>(platform::allocatedTreeSize(arguments.value(0), threads)));
    return 0;
}

// Measures a path on one thread and on many, as the unprivileged user sees it.
KESTRUNE_TEST_SCENARIO(measureBothWays)
{
    const QString path = arguments.value(0);
    // One line with both totals, which the parent compares as text with the expected number
    // written twice.
    std::printf("%lld %lld\n", static_cast<long long>(platform::allocatedTreeSize(path, 1)),
                static_cast<long long>(platform::allocatedTreeSize(path, manyThreads)));
    return 0;
}

// Runs in a private mount namespace (through unshare): a small volume mounted inside the tree is
// entered like any folder. Prints the independent sum, then the walk on one thread and on many.
KESTRUNE_TEST_SCENARIO(mountedVolume)
{
    const QString tree = arguments.value(0);
    const QByteArray volume = QFile::encodeName(tree + u"/Volume"_s);
    // The volume covers the existing empty folder "Volume" and is seen only in this mount
    // namespace. Without the right to mount, the scenario still exits with 0 and prints SKIP,
    // which the parent turns into a skipped test.
    if (::mount("tmpfs", volume.constData(), "tmpfs", 0, "size=8m") != 0) {
        std::printf("SKIP cannot mount a tmpfs here\n");
        return 0;
    }
    // Filled only after the mount, as files written earlier would land in the folder beneath and
    // be hidden by the volume.
    if (!makeBushyTree(volume + "/inside", 3, 3) || !writeSized(volume + "/top", 3000))
        return 3;
    // The reference sum has to be taken here, since the parent process does not see the volume and
    // would count an empty folder.
    const qint64 independent = independentSum(tree);
    std::printf("%lld %lld %lld\n", static_cast<long long>(independent),
                static_cast<long long>(platform::allocatedTreeSize(tree, 1)),
                static_cast<long long>(platform::allocatedTreeSize(tree, manyThreads)));
    ::umount(volume.constData());
    return 0;
}

// Qt Test runs the private slots in the order of declaration, with initTestCase before them and a
// _data function ahead of the test it feeds. Tests share the fixtures and shapes and must leave
// their contents alone; those that lock folders or mount a volume work in a temporary folder of
// their own.
class DiskUsageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        const test::TreeBuilder &t = m_tree;
        QVERIFY(t.writeFileOfSize(u"one-byte"_s, 1));
        QVERIFY(t.makeFolder(u"empty"_s));
        QVERIFY(t.writeFileOfSize(u"mixed/visible.txt"_s, 5000));
        // Hidden items are far larger than the visible ones beside them, so counting one by
        // mistake changes the total by much more than a block.
        QVERIFY(t.writeFileOfSize(u"mixed/.hidden.txt"_s, 100000));
        QVERIFY(t.writeFileOfSize(u"hidden-folder/.cache/big"_s, 100000));
        QVERIFY(t.writeFileOfSize(u"hidden-folder/.cache/visible-inside-hidden"_s, 100000));
        QVERIFY(t.writeFileOfSize(u"hidden-folder/seen"_s, 10));

        QVERIFY(t.writeFileOfSize(u"Bundle.app/Contents/MacOS/Bundle"_s, 20000));
        QVERIFY(t.writePlist(u"Bundle.app/Contents/Info.plist"_s, QVariantMap {{u"CFBundleName"_s, u"Bundle"_s}}));
        QVERIFY(t.writeFileOfSize(u"Bundle.app/Contents/Frameworks/Kit.framework/Versions/A/Kit"_s, 30000));
        // The link is counted next to the file it points to, with its own blocks only, so the
        // binary of the framework is not counted twice.
        QVERIFY(t.symlink(u"Bundle.app/Contents/Frameworks/Kit.framework/Kit"_s, u"Versions/A/Kit"_s));
        QVERIFY(t.writeFileOfSize(u"Bundle.app/Contents/Library/Helper.app/Contents/MacOS/Helper"_s, 7000));

        for (int i = 0; i < 3; ++i)
            QVERIFY(t.writeFileOfSize(u"big/part%1"_s.arg(i), 200000));
        QVERIFY(t.symlink(u"link-to-big"_s, t.path(u"big"_s)));
        QVERIFY(t.writeFileOfSize(u"walk-with-link/own"_s, 1000));
        QVERIFY(t.symlink(u"walk-with-link/link"_s, t.path(u"big"_s)));
        // A walk that followed this link would climb to the fixture root and come back down here
        // without end.
        QVERIFY(t.symlink(u"walk-with-link/parent"_s, u".."_s));

        QVERIFY(t.writeFileOfSize(u"names/plain"_s, 1));
        // The byte FF never occurs in UTF-8, so this name cannot make the trip through QString. It
        // is put together as bytes and created with plain system calls.
        const QByteArray rawName = QFile::encodeName(t.path(u"names"_s)) + "/caf\xE9-\xFF.bin";
        const int fd = ::open(rawName.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, QByteArray(9000, 'x').constData(), 9000), ssize_t(9000));
        ::close(fd);
        // Kept as bytes for namesThatAreNotUtf8StillCount and for the removal in cleanupTestCase.
        m_rawName = rawName;

        QVERIFY(t.writeFileOfSize(u"special/file"_s, 1));
        // Opening a FIFO for reading normally waits for a writer, so a walk that opened items to
        // measure them would hang here.
        QCOMPARE(::mkfifo(QFile::encodeName(t.path(u"special/fifo"_s)).constData(), 0644), 0);
        // The two links point at each other: resolving either fails, while lstat still reports the
        // link. "self" resolves to its own folder and would be entered again and again if
        // followed.
        QVERIFY(t.symlink(u"special/loop-a"_s, t.path(u"special/loop-b"_s)));
        QVERIFY(t.symlink(u"special/loop-b"_s, t.path(u"special/loop-a"_s)));
        QVERIFY(t.symlink(u"special/self"_s, u"."_s));

        // Builds deep/d/f, deep/d/d/f and so on, one 1-byte file per level. The paths are noted on
        // the way, and measures_data lists them all as counted items.
        QString deep = u"deep"_s;
        for (int level = 0; level < deepLevels; ++level) {
            deep += u"/d"_s;
            QVERIFY(t.writeFileOfSize(deep + u"/f"_s, 1));
            m_deepFiles.append(deep + u"/f"_s);
        }
    }

    // Qt cannot name the file to remove it with the rest of the folder.
    void cleanupTestCase() { ::unlink(m_rawName.constData()); }

    void measures_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QStringList>("counted"); // the items whose own blocks make up the size
        QTest::newRow("a 1-byte file is one block") << u"one-byte"_s << QStringList {u"one-byte"_s};
        QTest::newRow("an empty folder") << u"empty"_s << QStringList {};
        QTest::newRow("hidden files are not counted") << u"mixed"_s << QStringList {u"mixed/visible.txt"_s};
        QTest::newRow("hidden folders are not entered") << u"hidden-folder"_s << QStringList {u"hidden-folder/seen"_s};
        QTest::newRow("a bundle with nested bundles and frameworks")
            << u"Bundle.app"_s
            << QStringList {u"Bundle.app/Contents/MacOS/Bundle"_s, u"Bundle.app/Contents/Info.plist"_s,
                            u"Bundle.app/Contents/Frameworks/Kit.framework/Versions/A/Kit"_s,
                            u"Bundle.app/Contents/Frameworks/Kit.framework/Kit"_s,
                            u"Bundle.app/Contents/Library/Helper.app/Contents/MacOS/Helper"_s};
        QTest::newRow("a link as the root is the link") << u"link-to-big"_s << QStringList {u"link-to-big"_s};
        // Both links lead to something much larger than themselves, the "big" folder and the whole
        // fixture root, yet each adds only its own blocks.
        QTest::newRow("links inside a walk are not followed")
            << u"walk-with-link"_s
            << QStringList {u"walk-with-link/own"_s, u"walk-with-link/link"_s, u"walk-with-link/parent"_s};
        QTest::newRow("FIFOs and link loops count as themselves")
            << u"special"_s
            << QStringList {u"special/file"_s, u"special/fifo"_s, u"special/loop-a"_s, u"special/loop-b"_s,
                            u"special/self"_s};
        // m_deepFiles is already filled here, because Qt Test runs initTestCase before it asks for
        // the rows of any test.
        QTest::newRow("deeper than the descriptors kept") << u"deep"_s << m_deepFiles;
        QTest::newRow("a missing path") << u"missing"_s << QStringList {};
        // Differs from the row above in the error the system gives: a file stands where a folder
        // is needed. The size is 0 in both cases.
        QTest::newRow("a missing path below a file") << u"one-byte/missing"_s << QStringList {};
    }
    void measures()
    {
        QFETCH(QString, root);
        QFETCH(QStringList, counted);
        // An empty list leaves this at 0, which is what empty folders and missing paths must give.
        qint64 expected = 0;
        for (const QString &item : counted) {
            const qint64 blocks = blocksOf(m_tree.path(item));
            // Without this check a misspelt item would add the -1 of blocksOf and only make the
            // sum slightly wrong.
            QVERIFY2(blocks >= 0, qPrintable(item));
            expected += blocks;
        }
        QCOMPARE(DiskUsage::allocatedSize(m_tree.path(root)), expected);
        // The background variant must deliver the same number as the direct call.
        QCOMPARE(test::await(DiskUsage::allocatedSizeInBackground(m_tree.path(root))), expected);
    }

    // However the walk is shared out, the total is the one-thread walk's, to the byte.
    void sameTotalOnAnyNumberOfThreads_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::newRow("every fixture above") << u"fixtures"_s;
        QTest::newRow("deep, a side folder at each level") << u"deep"_s;
        QTest::newRow("wide") << u"wide"_s;
        QTest::newRow("bushy") << u"bushy"_s;
        QTest::newRow("hard links count at each name") << u"hard links"_s;
    }
    void sameTotalOnAnyNumberOfThreads()
    {
        QFETCH(QString, shape);
        const QString root = treeOfShape(shape);
        // treeOfShape returns an empty string when the tree could not be built.
        QVERIFY(!root.isEmpty());
        const qint64 expected = independentSum(root);
        // Guards against a hollow success, where the reference sum and the walk both see nothing
        // and agree on 0.
        QVERIFY(expected > 0);
        QCOMPARE(platform::allocatedTreeSize(root, 1), expected);
        // Threads share out the folders differently from run to run, so each count of threads is
        // tried several times.
        for (int repetition = 0; repetition < 3; ++repetition) {
            QCOMPARE(platform::allocatedTreeSize(root, 2), expected);
            QCOMPARE(platform::allocatedTreeSize(root, manyThreads), expected);
            QCOMPARE(DiskUsage::allocatedSize(root), expected);
        }
    }

    // Several paths at once give each path's own total, in order, whatever the threads.
    void sideBySideKeepsEachTotalInOrder()
    {
        QStringList paths;
        QList<qint64> expected;
        for (const QString &shape : {u"bushy"_s, u"deep"_s, u"wide"_s, u"hard links"_s})
            paths.append(treeOfShape(shape));
        // These follow the four shapes, so "one-byte" is at index 4 and "missing" at 5. The first
        // path comes a second time at index 8: a repeated path must get its full total in both
        // places.
        paths += {m_tree.path(u"one-byte"_s),
                  m_tree.path(u"missing"_s),
                  m_tree.path(u"link-to-big"_s),
                  m_tree.path(u"Bundle.app"_s),
                  paths.first(),
                  m_tree.path(u"empty"_s)};
        for (const QString &path : std::as_const(paths))
            expected.append(platform::allocatedTreeSize(path, 1));
        // Index 5 is the missing path. It must keep its place with a 0, otherwise every later
        // total would move up by one.
        QCOMPARE(expected.at(5), qint64(0));
        QCOMPARE(platform::allocatedTreeSizes(paths, 1), expected);
        QCOMPARE(platform::allocatedTreeSizes(paths, manyThreads), expected);
        QCOMPARE(DiskUsage::allocatedSizes(paths), expected);
        QCOMPARE(DiskUsage::allocatedSizes({}), QList<qint64> {});
    }

    // Measurements that start and stop while another one has borrowed every idle core: its
    // helpers give their cores back part-way, and every walk still ends with its own total.
    void moreMeasurementsThanCores()
    {
        const QString bushy = treeOfShape(u"bushy"_s);
        const QString wide = treeOfShape(u"wide"_s);
        const qint64 bushySize = independentSum(bushy);
        const qint64 wideSize = independentSum(wide);
        // One thread per core plus the one measuring the bushy tree, so on 8 cores 9 measurements
        // compete.
        const int others = QThread::idealThreadCount();
        // One slot per thread, each written by its own thread alone and read after the joins, so
        // no lock is needed. Threads only count their mismatches, and the verdict is given on the
        // test's thread, where a failed QCOMPARE can return from the test.
        std::vector<int> wrong(size_t(others) + 1, 0);
        std::vector<std::thread> threads;
        threads.emplace_back([&] {
            for (int repetition = 0; repetition < 30; ++repetition)
                wrong[0] += DiskUsage::allocatedSize(bushy) != bushySize;
        });
        for (int other = 1; other <= others; ++other) {
            threads.emplace_back([&, other] {
                for (int repetition = 0; repetition < 30; ++repetition) {
                    // Pauses of 0, 500, 1000 or 1500 microseconds, depending on the thread, spread
                    // out the starts so that measurements begin and end in the middle of others.
                    std::this_thread::sleep_for(std::chrono::microseconds(500 * (other % 4)));
                    wrong[size_t(other)] += DiskUsage::allocatedSize(wide) != wideSize;
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        // Passes when every slot is still 0, that is when none of the 30 repetitions on any thread
        // gave a wrong total.
        QCOMPARE(std::count(wrong.begin(), wrong.end(), 0), qsizetype(wrong.size()));
    }

    // A walk keeps a bounded number of descriptors open, however deep or wide the tree: each
    // case would need over a thousand if it held one per folder entered or handed out.
    void boundedDescriptors_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("headroom");
        // The very deep tree has 1200 levels and the very wide one 1500 folders side by side, far
        // beyond these headrooms. The rows with four threads get more room because helper threads
        // need descriptors too.
        QTest::newRow("deep, one thread") << u"very deep"_s << 1 << 40;
        QTest::newRow("deep, four threads") << u"very deep"_s << 4 << 200;
        QTest::newRow("wide, four threads") << u"very wide"_s << 4 << 200;
    }
    void boundedDescriptors()
    {
        QFETCH(QString, shape);
        QFETCH(int, threads);
        QFETCH(int, headroom);
        const QString root = treeOfShape(shape);
        QVERIFY(!root.isEmpty());
        // QTemporaryDir makes a folder that only its owner can enter, so the unprivileged child
        // could not reach the tree without this.
        QVERIFY(test::makeTraversableForEveryone(m_shapes.path()));
        const test::ChildResult child = test::runUnprivileged(
            u"measureWithFewDescriptors"_s, {root, QString::number(threads), QString::number(headroom)});
        QCOMPARE(child.exitCode, 0);
        // The reference sum is taken in this process, which the lowered limit does not touch.
        QCOMPARE(child.output.trimmed().toLongLong(), independentSum(root));
        if (threads > 1)
            return; // a helper thread needs descriptors of its own to start
        // the same walk with too few descriptors misses folders, so the limit above does bind
        const test::ChildResult starved
            = test::runUnprivileged(u"measureWithFewDescriptors"_s, {root, QString::number(threads), u"3"_s});
        // Running short of descriptors does not make the walk fail: the child still exits with 0,
        // and the missed folders show only as a smaller total.
        QCOMPARE(starved.exitCode, 0);
        QVERIFY(starved.output.trimmed().toLongLong() < independentSum(root));
    }

    void mountedVolumesAreEntered()
    {
        if (QStandardPaths::findExecutable(u"unshare"_s).isEmpty())
            QSKIP("unshare (util-linux) is not installed");
        QTemporaryDir folder;
        const test::TreeBuilder tree(folder.path());
        QVERIFY(tree.writeFileOfSize(u"tree/outside"_s, 7000));
        QVERIFY(tree.makeFolder(u"tree/Volume"_s));
        // Ordinary folders beside the volume, holding 0 to 1900 bytes each, so the walk has other
        // work to share out.
        for (int i = 0; i < 20; ++i)
            QVERIFY(tree.writeFileOfSize(u"tree/folder%1/file"_s.arg(i), 100 * i));
        QProcess child;
        // unshare starts this same test program again as the mountedVolume scenario. Private
        // propagation keeps the mount from reaching the rest of the system.
        child.start(u"unshare"_s,
                    {u"--mount"_s, u"--propagation"_s, u"private"_s, QCoreApplication::applicationFilePath(),
                     u"--kestrune-scenario"_s, u"mountedVolume"_s, tree.path(u"tree"_s)});
        QVERIFY(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        // unshare exits with an error when it may not create a namespace, and the scenario prints
        // SKIP when it cannot mount. Neither says anything about the walk, so the test is skipped
        // and the output is given as the reason.
        if (child.exitCode() != 0 || output.startsWith(u"SKIP"_s) || output.isEmpty())
            QSKIP(qPrintable(u"no private mount namespace with tmpfs here: "_s + output
                             + QString::fromUtf8(child.readAllStandardError())));
        const QStringList sizes = output.split(u' ');
        QCOMPARE(sizes.size(), 3);
        // what lies on the volume counts: more than the folder's own files
        QVERIFY(sizes.at(0).toLongLong() > independentSum(tree.path(u"tree"_s)));
        QCOMPARE(sizes.at(1), sizes.at(0));
        QCOMPARE(sizes.at(2), sizes.at(0));
    }

    // Uses bounds in place of lstat sums: 1 byte must take at least one 512-byte unit, and the
    // three files of 200000 bytes at least 600000, while the link to their folder stays below
    // that.
    void blocksNotLength()
    {
        const qint64 oneByte = DiskUsage::allocatedSize(m_tree.path(u"one-byte"_s));
        QVERIFY(oneByte >= 512);
        QCOMPARE(oneByte % 512, 0);
        QVERIFY(DiskUsage::allocatedSize(m_tree.path(u"big"_s)) >= 600000);
        QVERIFY(DiskUsage::allocatedSize(m_tree.path(u"link-to-big"_s)) < 600000);
    }

    void namesThatAreNotUtf8StillCount()
    {
        const qint64 expected = blocksOf(m_tree.path(u"names/plain"_s)) + blocksOf(m_rawName);
        // Makes sure the oddly named file has weight of its own, so that leaving it out would
        // change the total compared below.
        QVERIFY(blocksOf(m_rawName) >= 9000);
        QCOMPARE(DiskUsage::allocatedSize(m_tree.path(u"names"_s)), expected);
    }

    void unreadableItemsAreSkipped()
    {
        QTemporaryDir folder;
        const test::TreeBuilder tree(folder.path());
        QVERIFY(tree.writeFileOfSize(u"root/visible"_s, 3000));
        QVERIFY(tree.writeFileOfSize(u"root/locked/inside"_s, 300000));
        QVERIFY(tree.writeFileOfSize(u"root/open/file"_s, 2000));
        QVERIFY(tree.writeFileOfSize(u"sealed/inside"_s, 300000));
        // A mode of 0 does not stop a privileged user, which is why the measuring is left to an
        // unprivileged child.
        QVERIFY(tree.setMode(u"root/locked"_s, 0));
        QVERIFY(tree.setMode(u"sealed"_s, 0));
        QVERIFY(test::makeTraversableForEveryone(folder.path()));
        for (const QString &item : {u"root"_s, u"root/open"_s})
            QVERIFY(tree.setMode(item, 0755));

        const test::ChildResult walked = test::runUnprivileged(u"measure"_s, {tree.path(u"root"_s)});
        const test::ChildResult sealed = test::runUnprivileged(u"measure"_s, {tree.path(u"sealed"_s)});
        // Access is given back before any comparison: a failed one returns from the test at once,
        // and the temporary folder could then not be emptied by an ordinary user.
        QVERIFY(tree.setMode(u"root/locked"_s, 0755));
        QVERIFY(tree.setMode(u"sealed"_s, 0755));
        QCOMPARE(walked.exitCode, 0);
        QCOMPARE(walked.output.trimmed().toLongLong(),
                 blocksOf(tree.path(u"root/visible"_s)) + blocksOf(tree.path(u"root/open/file"_s)));
        // Here the root of the walk is itself refused, which gives 0 like a missing path.
        QCOMPARE(sealed.output.trimmed().toLongLong(), 0);
    }

    // Refused folders among many, at the top and further down, whichever thread meets them.
    void unreadableFoldersOnAnyNumberOfThreads()
    {
        QTemporaryDir folder;
        const test::TreeBuilder tree(folder.path());
        QStringList locked;
        qint64 expected = 0;
        for (int i = 0; i < 40; ++i) {
            const QString open = u"root/open%1/in/file"_s.arg(i);
            QVERIFY(tree.writeFileOfSize(open, 1000 + 10 * i));
            expected += blocksOf(tree.path(open));
            // True for i = 3, 11, 19, 27 and 35, so five folders are locked directly below the
            // root and five more three levels down. Their files of 100000 bytes are left out of
            // `expected`.
            if (i % 8 == 3) {
                QVERIFY(tree.writeFileOfSize(u"root/locked%1/in/file"_s.arg(i), 100000));
                QVERIFY(tree.writeFileOfSize(u"root/open%1/in/locked/file"_s.arg(i), 100000));
                locked += {u"root/locked%1"_s.arg(i), u"root/open%1/in/locked"_s.arg(i)};
            }
        }
        QVERIFY(test::makeTraversableForEveryone(folder.path()));
        // Locked last, once the files exist and the rest of the tree has been opened to everyone.
        for (const QString &item : std::as_const(locked))
            QVERIFY(tree.setMode(item, 0));
        const test::ChildResult child = test::runUnprivileged(u"measureBothWays"_s, {tree.path(u"root"_s)});
        for (const QString &item : std::as_const(locked))
            QVERIFY(tree.setMode(item, 0755));
        QCOMPARE(child.exitCode, 0);
        // arg replaces both marks with the same number, so the text matches only if one thread and
        // many threads each gave the expected total.
        QCOMPARE(QString::fromUtf8(child.output.trimmed()), u"%1 %1"_s.arg(expected));
    }

    void sizeText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        // Puts the locale in front of the row name, since names such as "zero" come back for
        // several locales and would otherwise be ambiguous.
        const auto row = [](const char *locale, const char *name, qint64 bytes, const QString &expected) {
            QTest::addRow("%s: %s", locale, name) << QString::fromLatin1(locale) << bytes << expected;
        };
        row("en_US", "zero", 0, u"0 bytes"_s);
        row("en_US", "one", 1, u"1 byte"_s);
        row("en_US", "below a kilobyte", 999, u"999 bytes"_s);
        row("en_US", "a kilobyte", 1000, u"1 KB"_s);
        row("en_US", "a block", 4096, u"4 KB"_s);
        // Units go up in steps of 1000. Kilobytes have no decimals, megabytes at most one and
        // larger units at most two, with trailing zeros dropped: 1500 is 1.5 and becomes 2 KB.
        row("en_US", "kilobytes round half up", 1500, u"2 KB"_s);
        row("en_US", "kilobytes are whole", 999'499, u"999 KB"_s);
        // The unit is settled after rounding: 999,500 bytes are 999.5 KB, which would round to
        // 1000 KB and is therefore written as 1 MB. One byte less stays at 999 KB.
        row("en_US", "rounding up to the next unit", 999'500, u"1 MB"_s);
        row("en_US", "megabytes", 1'234'567, u"1.2 MB"_s);
        row("en_US", "megabytes half up", 1'050'000, u"1.1 MB"_s);
        row("en_US", "whole megabytes", 3'000'000, u"3 MB"_s);
        row("en_US", "gigabytes", 12'345'678'901, u"12.35 GB"_s);
        row("en_US", "gigabytes, one digit left", 1'500'000'000, u"1.5 GB"_s);
        row("en_US", "whole gigabytes", 2'000'000'000, u"2 GB"_s);
        row("en_US", "terabytes", 3'210'000'000'000, u"3.21 TB"_s);
        // The largest qint64 is 9,223,372,036,854,775,807, or 9.22 units of 10^18 bytes.
        row("en_US", "largest count", std::numeric_limits<qint64>::max(), u"9.22 EB"_s);
        row("en_US", "negative", -1'234'567, u"-1.2 MB"_s);

        // French uses the singular for zero as well as for one, whereas English, German and the
        // others follow rules of their own; hence a zero row for each.
        row("fr_FR", "zero", 0, u"0 octet"_s);
        row("fr_FR", "one", 1, u"1 octet"_s);
        row("fr_FR", "two", 2, u"2 octets"_s);
        row("fr_FR", "below a kilobyte", 999, u"999 octets"_s);
        row("fr_FR", "a kilobyte", 1000, u"1 Ko"_s);
        row("fr_FR", "megabytes", 1'234'567, u"1,2 Mo"_s);
        row("fr_FR", "gigabytes", 12'345'678'901, u"12,35 Go"_s);
        row("fr_FR", "terabytes", 3'210'000'000'000, u"3,21 To"_s);
        row("fr_FR", "largest count", std::numeric_limits<qint64>::max(), u"9,22 Eo"_s);
        row("fr_CA", "another country", 1'234'567, u"1,2 Mo"_s);

        row("de_DE", "zero", 0, u"0 Byte"_s);
        row("de_DE", "one", 1, u"1 Byte"_s);
        row("de_DE", "below a kilobyte", 999, u"999 Byte"_s);
        row("de_DE", "a kilobyte", 1000, u"1 KB"_s);
        row("de_DE", "megabytes", 1'234'567, u"1,2 MB"_s);
        row("de_DE", "gigabytes", 12'345'678'901, u"12,35 GB"_s);
        // Same words as for Germany but a decimal point: the digits follow the country, not just
        // the language.
        row("de_CH", "another country", 1'500'000'000, u"1.5 GB"_s);

        row("it_IT", "zero", 0, u"0 byte"_s);
        row("it_IT", "one", 1, u"1 byte"_s);
        row("it_IT", "below a kilobyte", 999, u"999 byte"_s);
        row("it_IT", "a kilobyte", 1000, u"1 KB"_s);
        row("it_IT", "megabytes", 1'234'567, u"1,2 MB"_s);
        row("it_IT", "gigabytes", 12'345'678'901, u"12,35 GB"_s);

        row("es_ES", "zero", 0, u"0 bytes"_s);
        row("es_ES", "one", 1, u"1 byte"_s);
        row("es_ES", "below a kilobyte", 999, u"999 bytes"_s);
        row("es_ES", "a kilobyte", 1000, u"1 KB"_s);
        row("es_ES", "megabytes", 1'234'567, u"1,2 MB"_s);
        row("es_ES", "gigabytes", 12'345'678'901, u"12,35 GB"_s);

        // A language without words of its own: English words, its own digits.
        row("pt_BR", "megabytes", 1'234'567, u"1,2 MB"_s);
        row("pt_BR", "bytes", 999, u"999 bytes"_s);
        row("C", "the C locale", 1'234'567, u"1.2 MB"_s);
    }
    void sizeText()
    {
        QFETCH(QString, locale);
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        // The qualifier is needed because this slot has the same name and would hide the free
        // function. The locale is passed in, so the settings of the machine do not affect the
        // result.
        QCOMPARE(kestrune::sizeText(bytes, QLocale(locale)), expected);
    }

private:
    // A tree of the given shape in the fixture folder, built on first use.
    QString treeOfShape(const QString &shape)
    {
        if (shape == u"fixtures"_s)
            return m_tree.root();
        // "hard links" becomes the folder "hard-links". The name alone identifies a built tree, so
        // changing the numbers of a shape needs no other step, but two shapes must not share a
        // name.
        const QString root = m_shapes.path() + u'/' + QString(shape).replace(u' ', u'-');
        if (QFileInfo::exists(root))
            return root;
        // Stays false for an unknown shape, which then gives an empty string like a failed build.
        bool built = false;
        if (shape == u"deep"_s)
            built = makeDeepTree(root, 300);
        else if (shape == u"very deep"_s)
            built = makeDeepTree(root, 1200);
        else if (shape == u"wide"_s)
            built = makeWideTree(root, 600);
        else if (shape == u"very wide"_s)
            built = makeWideTree(root, 1500);
        else if (shape == u"bushy"_s)
            built = makeBushyTree(QFile::encodeName(root), 6, 4);
        else if (shape == u"hard links"_s)
            built = makeHardLinkedTree(root);
        return built ? root : QString();
    }

    // Apart from m_folder, so that the large trees do not add to the "fixtures" shape and opening
    // them to other users leaves the fixtures alone.
    QTemporaryDir m_shapes;
    // Must be declared before m_tree, which takes its path: members are initialised in the order
    // of declaration.
    QTemporaryDir m_folder;
    test::TreeBuilder m_tree {m_folder.path()};
    QByteArray m_rawName;
    QStringList m_deepFiles;
};

// The class has Q_OBJECT and is defined in a .cpp, so its moc output has to be included below,
// where the class is already complete.
KESTRUNE_TEST_MAIN(DiskUsageTest)
#include "tst_diskusage.moc"
