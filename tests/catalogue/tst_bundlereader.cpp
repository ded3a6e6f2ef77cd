/*
 * Builds small bundle folders on disk, reads them back through readBundleInfo and
 * InstalledApp::fromBundle, and compares the records with expected values. The data-driven tests
 * share one temporary tree, so their bundles use separate names or subfolders to stay out of each
 * other's way. The case that needs missing permissions runs in an unprivileged child process,
 * which reports its result as one line of text. The remaining tests cover the record itself:
 * identity by path text, a shared icon, and paths kept as given.
 */
#include "catalogue/installedapp.h"
#include "platform/bundleicon.h"
#include "platform/propertylist.h"
#include "support/testmain.h"
#include "support/treebuilder.h"
#include "support/unprivileged.h"

#include <cstdio>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <unordered_set>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// The fallback tests reuse these values because none of them matches a folder name there: if a bad
// property list were read after all, the name would come out as "zoom.us" instead of, say,
// "Truncated".
const QVariantMap zoom {
    {u"CFBundleIdentifier"_s, u"us.zoom.xos"_s},
    {u"CFBundleShortVersionString"_s, u"5.17.1"_s},
    {u"CFBundleName"_s, u"zoom.us"_s},
};

// A literal's bytes, the zero bytes inside it included.
template<size_t size> QByteArray withZeros(const char (&literal)[size])
{
    // The array size counts the literal's closing zero, hence the minus one. Passing the length
    // matters, as a plain const char * construction would stop at the first zero byte inside.
    return QByteArray(literal, qsizetype(size - 1));
}

// Leaves a socket file at the path and returns false if any step fails. The descriptor is closed
// on each way out once it has been opened.
bool makeSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // A path that exactly fills sun_path is refused as well, because the terminating zero needs
    // the last byte. That zero comes from the value-initialised address, so the copy below leaves
    // it out.
    if (size_t(encoded.size()) >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd); // the socket file stays
    return bound;
}

} // namespace

// Lets the test data tables carry optional strings as a column type, so that an absent value and
// an empty one stay distinct.
Q_DECLARE_METATYPE(std::optional<QString>)

// A bundle folder in the child's own view: its property list unreadable for lack of permission.
KESTRUNE_TEST_SCENARIO(readUnreadableBundle)
{
    const BundleInfo info = readBundleInfo(arguments.value(0));
    // The parent compares this text exactly: the name, then 1 or 0 for whether the identifier and
    // the version are present.
    std::printf("%s|%d|%d\n", info.name.toUtf8().constData(), info.identifier.has_value(), info.version.has_value());
    return 0;
}

class BundleReaderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    void readsInfo_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("identifier");
        QTest::addColumn<std::optional<QString>>("version");
        // A typed empty optional, because a data row checks the streamed type against its column
        // and a bare std::nullopt would not match.
        const std::optional<QString> none;

        QTest::newRow("full") << u"Zoom.app"_s << zoom << u"zoom.us"_s << std::optional(u"us.zoom.xos"_s)
                              << std::optional(u"5.17.1"_s);
        QTest::newRow("display name first")
            << u"Mail.app"_s << QVariantMap {{u"CFBundleDisplayName"_s, u"Post"_s}, {u"CFBundleName"_s, u"Mail"_s}}
            << u"Post"_s << none << none;
        // A value that is not a string counts as absent, so the search goes on to the next key
        // instead of ending or converting 42 to text.
        QTest::newRow("display name a number, bundle name a string")
            << u"Foo.app"_s << QVariantMap {{u"CFBundleDisplayName"_s, 42}, {u"CFBundleName"_s, u"Foo"_s}} << u"Foo"_s
            << none << none;
        // An empty string is still a string: it wins over the folder name, and the expected name
        // is empty, not "Empty".
        QTest::newRow("empty display name")
            << u"Empty.app"_s << QVariantMap {{u"CFBundleDisplayName"_s, QString()}} << QString() << none << none;
        QTest::newRow("no trimming") << u"Spaces.app"_s
                                     << QVariantMap {{u"CFBundleName"_s, u"  Spaced Out \n"_s},
                                                     {u"CFBundleIdentifier"_s, u" com.example.spaces "_s}}
                                     << u"  Spaced Out \n"_s << std::optional(u" com.example.spaces "_s) << none;
        // CFBundleVersion does not stand in for the missing short version string, so the version
        // stays unset.
        QTest::newRow("build number only")
            << u"Build.app"_s << QVariantMap {{u"CFBundleVersion"_s, u"1234"_s}} << u"Build"_s << none << none;
        QTest::newRow("values of the wrong types") << u"Typed.app"_s
                                                   << QVariantMap {{u"CFBundleIdentifier"_s, 7},
                                                                   {u"CFBundleShortVersionString"_s, 1.5},
                                                                   {u"CFBundleDisplayName"_s, QVariantList {u"x"_s}},
                                                                   {u"CFBundleName"_s, QVariantMap {{u"k"_s, u"v"_s}}}}
                                                   << u"Typed"_s << none << none;
        // Only the last suffix is dropped: "Foo.Bar.app" gives "Foo.Bar", not "Foo".
        QTest::newRow("dots in the folder name") << u"Foo.Bar.app"_s << QVariantMap {} << u"Foo.Bar"_s << none << none;
        QTest::newRow("empty identifier kept") << u"NoId.app"_s << QVariantMap {{u"CFBundleIdentifier"_s, QString()}}
                                               << u"NoId"_s << std::optional(QString()) << none;
    }
    void readsInfo()
    {
        QFETCH(QString, folder);
        QFETCH(QVariantMap, info);
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, identifier);
        QFETCH(std::optional<QString>, version);
        for (const PlistFormat format : {PlistFormat::xml, PlistFormat::binary}) {
            // The format's number becomes a parent folder, which keeps the two encodings of a row
            // apart and also keeps this "Empty.app" away from the one in fallsBack.
            const QString relative = QString::number(int(format)) + u'/' + folder;
            QVERIFY(m_tree.makeBundle(relative, info, format));
            const BundleInfo read = readBundleInfo(m_tree.path(relative));
            QCOMPARE(read.name, name);
            QCOMPARE(read.identifier, identifier);
            QCOMPARE(read.version, version);
        }
    }

    // Every one of these gives the fallback: the folder's name, nothing else.
    void fallsBack_data()
    {
        QTest::addColumn<QString>("folder");
        // The number selects the case in fallsBack that prepares the bad property list. Kind 0 has
        // no case of its own and leaves Contents empty.
        QTest::addColumn<int>("kind");
        QTest::newRow("no Info.plist") << u"Missing.app"_s << 0;
        QTest::newRow("Info.plist elsewhere") << u"Elsewhere.app"_s << 1;
        QTest::newRow("empty") << u"Empty.app"_s << 2;
        QTest::newRow("truncated") << u"Truncated.app"_s << 3;
        QTest::newRow("binary garbage") << u"Garbage.app"_s << 4;
        QTest::newRow("array root") << u"Array.app"_s << 5;
        QTest::newRow("very large") << u"Large.app"_s << 6;
        QTest::newRow("FIFO") << u"Fifo.app"_s << 7;
        QTest::newRow("socket") << u"Socket.app"_s << 8;
        QTest::newRow("device") << u"Device.app"_s << 9;
        QTest::newRow("folder") << u"Folder.app"_s << 10;
        QTest::newRow("link loop") << u"Loop.app"_s << 11;
    }
    void fallsBack()
    {
        QFETCH(QString, folder);
        QFETCH(int, kind);
        const QString plist = folder + u"/Contents/Info.plist"_s;
        const QByteArray valid = encodePlist(zoom);
        QVERIFY(m_tree.makeFolder(folder + u"/Contents"_s));
        switch (kind) {
        case 1:
            // Valid lists in the wrong places, one beside Contents and one below it, show that
            // only Contents/Info.plist is consulted.
            QVERIFY(m_tree.writePlist(folder + u"/Info.plist"_s, zoom));
            QVERIFY(m_tree.writePlist(folder + u"/Contents/Resources/Info.plist"_s, zoom));
            break;
        case 2:
            QVERIFY(m_tree.writeFile(plist));
            break;
        case 3:
            QVERIFY(m_tree.writeFile(plist, valid.left(valid.size() - 20)));
            break;
        case 4:
            // The data opens like a binary property list, so a check of the first bytes alone
            // would accept it.
            QVERIFY(m_tree.writeFile(plist, withZeros("bplist00\xFF\x13\x00\x01\x02\x03 garbage")));
            break;
        case 5:
            QVERIFY(m_tree.writePlist(plist, QVariantList {zoom}));
            break;
        case 6: {
            QVariantMap large = zoom;
            // The padding alone has as many characters as the limit has bytes, so the keys and
            // markup around it push the file over. Its content is otherwise well formed, which
            // leaves size as the reason for refusal.
            large.insert(u"Padding"_s, QString(platform::maxPropertyListFileBytes, u'x'));
            QVERIFY(m_tree.writePlist(plist, large));
            break;
        }
        case 7:
            // Opening a FIFO for reading normally blocks until a writer appears, so a reader that
            // opened it without care would hang here.
            QCOMPARE(::mkfifo(QFile::encodeName(m_tree.path(plist)).constData(), 0644), 0);
            break;
        case 8:
            QVERIFY(makeSocket(m_tree.path(plist)));
            break;
        case 9:
            // Reading this device never reaches an end, so a reader waiting for the end of the
            // file would not return.
            QVERIFY(m_tree.symlink(plist, u"/dev/zero"_s));
            break;
        case 10:
            QVERIFY(m_tree.makeFolder(plist));
            break;
        case 11:
            // The two links point at each other, so resolving either one fails.
            QVERIFY(m_tree.symlink(plist, m_tree.path(folder + u"/Contents/Other.plist"_s)));
            QVERIFY(m_tree.symlink(folder + u"/Contents/Other.plist"_s, m_tree.path(plist)));
            break;
        default:
            break;
        }
        const BundleInfo info = readBundleInfo(m_tree.path(folder));
        // Four characters are the length of ".app": "Missing.app" is expected to give "Missing".
        QCOMPARE(info.name, folder.chopped(4));
        QVERIFY(!info.identifier);
        QVERIFY(!info.version);
    }

    void unreadableBundleFallsBack()
    {
        // A folder of its own, since the test opens up permissions on the way to it and the shared
        // tree should keep its own.
        QTemporaryDir folder;
        const test::TreeBuilder tree(folder.path());
        QVERIFY(tree.makeBundle(u"Locked.app"_s, zoom));
        QVERIFY(tree.setMode(u"Locked.app"_s, 0));
        // A temporary folder is normally open to its owner only. Without this step the child would
        // fail on the way to the bundle, and the test would not show what the locked bundle itself
        // does.
        QVERIFY(test::makeTraversableForEveryone(folder.path()));
        const test::ChildResult child = test::runUnprivileged(u"readUnreadableBundle"_s, {tree.path(u"Locked.app"_s)});
        // Permissions come back before the comparisons, because a failed QCOMPARE returns at once
        // and would leave a folder that may resist removal.
        QVERIFY(tree.setMode(u"Locked.app"_s, 0755));
        QCOMPARE(child.exitCode, 0);
        QCOMPARE(child.output.trimmed(), QByteArray("Locked|0|0"));
    }

    void recordFromBundle()
    {
        QVariantMap info = zoom;
        info.insert(u"CFBundleIconFile"_s, u"ZoomIcon"_s);
        QVERIFY(m_tree.makeBundle(u"Record/Zoom.app"_s, info));
        const QString path = m_tree.path(u"Record/Zoom.app"_s);
        const InstalledApp app = InstalledApp::fromBundle(path);
        QCOMPARE(app.name, u"zoom.us"_s);
        QCOMPARE(app.bundleIdentifier, std::optional(u"us.zoom.xos"_s));
        QCOMPARE(app.path, path);
        QCOMPARE(app.id(), path);
        QCOMPARE(app.version, std::optional(u"5.17.1"_s));
        // Creating a record does not measure the bundle; the size is filled in later by others.
        QVERIFY(!app.bundleSizeBytes);
        QVERIFY(app.icon);
        QCOMPARE(app.icon->bundlePath(), path);
        QCOMPARE(app.icon->iconFileName(), std::optional(u"ZoomIcon"_s));

        InstalledApp copy = app;
        QCOMPARE(copy.icon.get(), app.icon.get()); // shared, not copied
    }

    void identityIsThePathText()
    {
        QVERIFY(m_tree.makeBundle(u"Identity/Zoom.app"_s, zoom));
        const QString path = m_tree.path(u"Identity/Zoom.app"_s);
        const InstalledApp first = InstalledApp::fromBundle(path);
        // Rewrites the same bundle with another name and no identifier. With the size set below,
        // the two records then differ in everything but the path, yet must compare and hash alike.
        QVERIFY(m_tree.makeBundle(u"Identity/Zoom.app"_s, QVariantMap {{u"CFBundleName"_s, u"Renamed"_s}}));
        InstalledApp later = InstalledApp::fromBundle(path);
        later.bundleSizeBytes = 4096;
        QCOMPARE(later.name, u"Renamed"_s);
        QVERIFY(first == later);
        QCOMPARE(qHash(first), qHash(later));
        QCOMPARE(std::hash<InstalledApp> {}(first), std::hash<InstalledApp> {}(later));
        QCOMPARE(QSet<InstalledApp>({first, later}).size(), 1);
        QCOMPARE((std::unordered_set<InstalledApp> {first, later}.size()), size_t(1));

        // Equal paths are equal text: a trailing slash or a link is another record.
        QVERIFY(!(first == InstalledApp::fromBundle(path + u'/')));
    }

    void keepsThePathOfALink()
    {
        QVERIFY(m_tree.makeBundle(u"Targets/Real.app"_s, zoom));
        QVERIFY(m_tree.symlink(u"Links/Linked.app"_s, m_tree.path(u"Targets/Real.app"_s)));
        const QString link = m_tree.path(u"Links/Linked.app"_s);
        const InstalledApp app = InstalledApp::fromBundle(link);
        QCOMPARE(app.path, link);
        QCOMPARE(app.id(), link);
        QCOMPARE(app.bundleIdentifier, std::optional(u"us.zoom.xos"_s)); // read through the link
    }

private:
    // Must stay declared before m_tree, whose initialiser reads the folder's path.
    QTemporaryDir m_folder;
    test::TreeBuilder m_tree {m_folder.path()};
};

KESTRUNE_TEST_MAIN(BundleReaderTest)
#include "tst_bundlereader.moc"
