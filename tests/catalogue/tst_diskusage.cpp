#include "catalogue/diskusage.h"
#include "catalogue/sizetext.h"
#include "support/await.h"
#include "support/testmain.h"
#include "support/treebuilder.h"
#include "support/unprivileged.h"

#include <cstdio>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// What one item occupies, read independently of the code under test.
qint64 blocksOf(const QByteArray &path)
{
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return -1;
    return qint64(status.st_blocks) * 512;
}

qint64 blocksOf(const QString &path)
{
    return blocksOf(QFile::encodeName(path));
}

constexpr int deepLevels = 60; // deeper than the walk keeps descriptors for

} // namespace

// Measures a path as the unprivileged user sees it.
KESTRUNE_TEST_SCENARIO(measure)
{
    std::printf("%lld\n", static_cast<long long>(DiskUsage::allocatedSize(arguments.value(0))));
    return 0;
}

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
        QVERIFY(t.writeFileOfSize(u"mixed/.hidden.txt"_s, 100000));
        QVERIFY(t.writeFileOfSize(u"hidden-folder/.cache/big"_s, 100000));
        QVERIFY(t.writeFileOfSize(u"hidden-folder/.cache/visible-inside-hidden"_s, 100000));
        QVERIFY(t.writeFileOfSize(u"hidden-folder/seen"_s, 10));

        QVERIFY(t.writeFileOfSize(u"Bundle.app/Contents/MacOS/Bundle"_s, 20000));
        QVERIFY(t.writePlist(u"Bundle.app/Contents/Info.plist"_s, QVariantMap{{u"CFBundleName"_s, u"Bundle"_s}}));
        QVERIFY(t.writeFileOfSize(u"Bundle.app/Contents/Frameworks/Kit.framework/Versions/A/Kit"_s, 30000));
        QVERIFY(t.symlink(u"Bundle.app/Contents/Frameworks/Kit.framework/Kit"_s, u"Versions/A/Kit"_s));
        QVERIFY(t.writeFileOfSize(u"Bundle.app/Contents/Library/Helper.app/Contents/MacOS/Helper"_s, 7000));

        for (int i = 0; i < 3; ++i)
            QVERIFY(t.writeFileOfSize(u"big/part%1"_s.arg(i), 200000));
        QVERIFY(t.symlink(u"link-to-big"_s, t.path(u"big"_s)));
        QVERIFY(t.writeFileOfSize(u"walk-with-link/own"_s, 1000));
        QVERIFY(t.symlink(u"walk-with-link/link"_s, t.path(u"big"_s)));
        QVERIFY(t.symlink(u"walk-with-link/parent"_s, u".."_s));

        QVERIFY(t.writeFileOfSize(u"names/plain"_s, 1));
        const QByteArray rawName = QFile::encodeName(t.path(u"names"_s)) + "/caf\xE9-\xFF.bin";
        const int fd = ::open(rawName.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, QByteArray(9000, 'x').constData(), 9000), ssize_t(9000));
        ::close(fd);
        m_rawName = rawName;

        QVERIFY(t.writeFileOfSize(u"special/file"_s, 1));
        QCOMPARE(::mkfifo(QFile::encodeName(t.path(u"special/fifo"_s)).constData(), 0644), 0);
        QVERIFY(t.symlink(u"special/loop-a"_s, t.path(u"special/loop-b"_s)));
        QVERIFY(t.symlink(u"special/loop-b"_s, t.path(u"special/loop-a"_s)));
        QVERIFY(t.symlink(u"special/self"_s, u"."_s));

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
        QTest::newRow("a 1-byte file is one block") << u"one-byte"_s << QStringList{u"one-byte"_s};
        QTest::newRow("an empty folder") << u"empty"_s << QStringList{};
        QTest::newRow("hidden files are not counted") << u"mixed"_s << QStringList{u"mixed/visible.txt"_s};
        QTest::newRow("hidden folders are not entered") << u"hidden-folder"_s << QStringList{u"hidden-folder/seen"_s};
        QTest::newRow("a bundle with nested bundles and frameworks")
            << u"Bundle.app"_s
            << QStringList{u"Bundle.app/Contents/MacOS/Bundle"_s, u"Bundle.app/Contents/Info.plist"_s,
                           u"Bundle.app/Contents/Frameworks/Kit.framework/Versions/A/Kit"_s,
                           u"Bundle.app/Contents/Frameworks/Kit.framework/Kit"_s,
                           u"Bundle.app/Contents/Library/Helper.app/Contents/MacOS/Helper"_s};
        QTest::newRow("a link as the root is the link") << u"link-to-big"_s << QStringList{u"link-to-big"_s};
        QTest::newRow("links inside a walk are not followed")
            << u"walk-with-link"_s
            << QStringList{u"walk-with-link/own"_s, u"walk-with-link/link"_s, u"walk-with-link/parent"_s};
        QTest::newRow("FIFOs and link loops count as themselves")
            << u"special"_s
            << QStringList{u"special/file"_s, u"special/fifo"_s, u"special/loop-a"_s, u"special/loop-b"_s, u"special/self"_s};
        QTest::newRow("deeper than the descriptors kept") << u"deep"_s << m_deepFiles;
        QTest::newRow("a missing path") << u"missing"_s << QStringList{};
        QTest::newRow("a missing path below a file") << u"one-byte/missing"_s << QStringList{};
    }
    void measures()
    {
        QFETCH(QString, root);
        QFETCH(QStringList, counted);
        qint64 expected = 0;
        for (const QString &item : counted) {
            const qint64 blocks = blocksOf(m_tree.path(item));
            QVERIFY2(blocks >= 0, qPrintable(item));
            expected += blocks;
        }
        QCOMPARE(DiskUsage::allocatedSize(m_tree.path(root)), expected);
        QCOMPARE(test::await(DiskUsage::allocatedSizeInBackground(m_tree.path(root))), expected);
    }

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
        QVERIFY(tree.setMode(u"root/locked"_s, 0));
        QVERIFY(tree.setMode(u"sealed"_s, 0));
        QVERIFY(test::makeTraversableForEveryone(folder.path()));
        for (const QString &item : {u"root"_s, u"root/open"_s})
            QVERIFY(tree.setMode(item, 0755));

        const test::ChildResult walked = test::runUnprivileged(u"measure"_s, {tree.path(u"root"_s)});
        const test::ChildResult sealed = test::runUnprivileged(u"measure"_s, {tree.path(u"sealed"_s)});
        QVERIFY(tree.setMode(u"root/locked"_s, 0755));
        QVERIFY(tree.setMode(u"sealed"_s, 0755));
        QCOMPARE(walked.exitCode, 0);
        QCOMPARE(walked.output.trimmed().toLongLong(),
                 blocksOf(tree.path(u"root/visible"_s)) + blocksOf(tree.path(u"root/open/file"_s)));
        QCOMPARE(sealed.output.trimmed().toLongLong(), 0);
    }

    void sizeText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *locale, const char *name, qint64 bytes, const QString &expected) {
            QTest::addRow("%s: %s", locale, name) << QString::fromLatin1(locale) << bytes << expected;
        };
        row("en_US", "zero", 0, u"0 bytes"_s);
        row("en_US", "one", 1, u"1 byte"_s);
        row("en_US", "below a kilobyte", 999, u"999 bytes"_s);
        row("en_US", "a kilobyte", 1000, u"1 KB"_s);
        row("en_US", "a block", 4096, u"4 KB"_s);
        row("en_US", "kilobytes round half up", 1500, u"2 KB"_s);
        row("en_US", "kilobytes are whole", 999'499, u"999 KB"_s);
        row("en_US", "rounding up to the next unit", 999'500, u"1 MB"_s);
        row("en_US", "megabytes", 1'234'567, u"1.2 MB"_s);
        row("en_US", "megabytes half up", 1'050'000, u"1.1 MB"_s);
        row("en_US", "whole megabytes", 3'000'000, u"3 MB"_s);
        row("en_US", "gigabytes", 12'345'678'901, u"12.35 GB"_s);
        row("en_US", "gigabytes, one digit left", 1'500'000'000, u"1.5 GB"_s);
        row("en_US", "whole gigabytes", 2'000'000'000, u"2 GB"_s);
        row("en_US", "terabytes", 3'210'000'000'000, u"3.21 TB"_s);
        row("en_US", "largest count", std::numeric_limits<qint64>::max(), u"9.22 EB"_s);
        row("en_US", "negative", -1'234'567, u"-1.2 MB"_s);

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
        QCOMPARE(kestrune::sizeText(bytes, QLocale(locale)), expected);
    }

private:
    QTemporaryDir m_folder;
    test::TreeBuilder m_tree{m_folder.path()};
    QByteArray m_rawName;
    QStringList m_deepFiles;
};

KESTRUNE_TEST_MAIN(DiskUsageTest)
#include "tst_diskusage.moc"
