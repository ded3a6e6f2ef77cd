/*
 * Writes small app bundles into a temporary folder and checks which file and which icon
 * platform::BundleIcon settles on: the one decoded from the bundle's .icns file, or the generic
 * one when that file is absent, undecodable or not a regular file. The helpers build .icns data in
 * memory from plain coloured PNGs, and centreColour reads the colour back from the resulting icon.
 * The tests share one folder, so each row names its bundle after its own tag or kind.
 */
#include "catalogue/installedapp.h"
#include "platform/bundleicon.h"
#include "support/treebuilder.h"
#include "support/widgettestmain.h"

#include <sys/stat.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtEndian>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

QByteArray png(int side, QColor color)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The array must have its four bytes before qToBigEndian writes into them, since that call does
// not grow it.
QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// An .icns file: its header, then each element as type, length and data.
QByteArray icns(const QList<std::pair<QByteArray, QByteArray>> &elements)
{
    QByteArray body;
    // The length field counts its own eight header bytes, four of type and four of length. One
    // element of 100 data bytes is recorded as 108, and a file holding just that element as 116.
    for (const auto &[type, data] : elements)
        body += type + bigEndian32(quint32(data.size() + 8)) + data;
    return "icns" + bigEndian32(quint32(body.size() + 8)) + body;
}

// The pixmap may not have the size asked for, so the centre comes from the image's own dimensions.
// The test images are one flat colour, so scaling does not change the result.
QRgb centreColour(const QIcon &icon)
{
    const QImage image = icon.pixmap(QSize(32, 32)).toImage();
    return image.pixel(image.width() / 2, image.height() / 2);
}

} // namespace

class BundleIconTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY(!platform::BundleIcon::genericIcon().isNull());
    }

    void findsTheIconFile_data()
    {
        QTest::addColumn<QString>("fileName"); // on disk, in Contents/Resources
        QTest::addColumn<QString>("iconFile"); // CFBundleIconFile
        QTest::addColumn<bool>("found");
        QTest::newRow("name with extension") << u"AppIcon.icns"_s << u"AppIcon.icns"_s << true;
        QTest::newRow("name without extension") << u"AppIcon.icns"_s << u"AppIcon"_s << true;
        QTest::newRow("name as given without extension") << u"AppIcon"_s << u"AppIcon"_s << true;
        QTest::newRow("missing file") << u"AppIcon.icns"_s << u"Other"_s << false;
        // This path leads back to the file that exists, so it is the way the name is written that
        // must get it refused.
        QTest::newRow("parent folder") << u"AppIcon.icns"_s << u"../Resources/AppIcon.icns"_s << false;
        QTest::newRow("dot dot") << u"AppIcon.icns"_s << u".."_s << false;
        QTest::newRow("absolute path") << u"AppIcon.icns"_s << u"/etc/passwd"_s << false;
        QTest::newRow("empty name") << u"AppIcon.icns"_s << QString() << false;
    }
    void findsTheIconFile()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, iconFile);
        QFETCH(bool, found);
        const QString bundle = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') + u".app"_s;
        QVERIFY(m_tree.writeFile(bundle + u"/Contents/Resources/"_s + fileName, icns({{"ic07", png(128, Qt::red)}})));
        const platform::BundleIcon icon(m_tree.path(bundle), iconFile);
        // QCOMPARE leaves the method on a mismatch, so the optional is dereferenced below only
        // when it holds a path.
        QCOMPARE(icon.iconFilePath().has_value(), found);
        if (found)
            QCOMPARE(*icon.iconFilePath(), m_tree.path(bundle + u"/Contents/Resources/"_s + fileName));
    }

    void decodesOnFirstDraw_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("generic");
        QTest::newRow("PNG element") << icns({{"ic07", png(128, Qt::red)}}) << false;
        QTest::newRow("only a large element") << icns({{"ic10", png(1024, Qt::red)}}) << false;
        QTest::newRow("small and large elements")
            << icns({{"ic10", png(1024, Qt::red)}, {"ic07", png(128, Qt::red)}}) << false;
        // The 23 counts 12 signature bytes and 11 of text. Without it QByteArray would stop at the
        // leading zero byte and the element would be empty.
        QTest::newRow("undecodable element (as JPEG 2000)")
            << icns({{"ic07", QByteArray("\x00\x00\x00\x0CjP  \r\n\x87\n not really", 23)}}) << true;
        QTest::newRow("not an icns file") << QByteArray("garbage") << true;
        QTest::newRow("empty file") << QByteArray() << true;
    }
    void decodesOnFirstDraw()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, generic);
        const QString bundle
            = u"Draw-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') + u".app"_s;
        QVERIFY(m_tree.writeFile(bundle + u"/Contents/Resources/AppIcon.icns"_s, content));
        const platform::BundleIcon icon(m_tree.path(bundle), u"AppIcon"_s);
        const QIcon drawn = icon.icon();
        QVERIFY(!drawn.isNull());
        // An icon decoded from a file has no theme name, which is what tells it from the generic
        // one.
        if (generic) {
            QCOMPARE(drawn.name(), platform::BundleIcon::genericIcon().name());
        } else {
            QVERIFY(drawn.name().isEmpty());
            QCOMPARE(centreColour(drawn), QColor(Qt::red).rgba());
        }
        // Decoded once: the file may go, the icon stays.
        QVERIFY(QFile::remove(m_tree.path(bundle + u"/Contents/Resources/AppIcon.icns"_s)));
        // Copies of a QIcon keep their cacheKey, so equal keys mean the second call returned the
        // icon of the first.
        QCOMPARE(icon.icon().cacheKey(), drawn.cacheKey());
    }

    void genericWithoutAnIcon_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("no CFBundleIconFile") << 0;
        QTest::newRow("FIFO in place of the icon") << 1;
        QTest::newRow("icon file is a folder") << 2;
    }
    void genericWithoutAnIcon()
    {
        QFETCH(int, kind);
        const QString bundle = u"Generic-"_s + QString::number(kind) + u".app"_s;
        const QString file = bundle + u"/Contents/Resources/AppIcon.icns"_s;
        QVERIFY(m_tree.makeFolder(bundle + u"/Contents/Resources"_s));
        // Opening a FIFO that has no writer blocks, so code that simply opened the file would hang
        // here instead of failing.
        if (kind == 1)
            QCOMPARE(::mkfifo(QFile::encodeName(m_tree.path(file)).constData(), 0644), 0);
        if (kind == 2)
            QVERIFY(m_tree.makeFolder(file));
        const platform::BundleIcon icon(m_tree.path(bundle), kind == 0 ? std::nullopt : std::optional(u"AppIcon"_s));
        QCOMPARE(icon.icon().name(), platform::BundleIcon::genericIcon().name());
    }

    void recordCarriesTheIconFile()
    {
        QVERIFY(m_tree.makeBundle(u"Record.app"_s, QVariantMap {{u"CFBundleIconFile"_s, u"RecordIcon"_s}}));
        QVERIFY(
            m_tree.writeFile(u"Record.app/Contents/Resources/RecordIcon.icns"_s, icns({{"ic07", png(128, Qt::blue)}})));
        const InstalledApp app = InstalledApp::fromBundle(m_tree.path(u"Record.app"_s));
        QCOMPARE(centreColour(app.icon->icon()), QColor(Qt::blue).rgba());

        // A name that is not a string is no icon file.
        QVERIFY(m_tree.makeBundle(u"Typed.app"_s, QVariantMap {{u"CFBundleIconFile"_s, 12}}));
        // The record still has an icon object, which is dereferenced here; only its file name is
        // absent.
        QVERIFY(!InstalledApp::fromBundle(m_tree.path(u"Typed.app"_s)).icon->iconFileName());
    }

private:
    // Must stay declared ahead of m_tree, whose initialiser reads this folder's path.
    QTemporaryDir m_folder;
    test::TreeBuilder m_tree {m_folder.path()};
};

KESTRUNE_WIDGET_TEST_MAIN(BundleIconTest)
#include "tst_bundleicon.moc"
