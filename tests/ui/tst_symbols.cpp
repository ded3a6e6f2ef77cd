#include "support/unprivileged.h"
#include "support/widgettestmain.h"
#include "ui/symbols.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// Every symbol name the interface quotes.
const QStringList quotedSymbols {
    // related-file kinds
    u"folder"_s, u"archivebox"_s, u"slider.horizontal.3"_s, u"clock.arrow.circlepath"_s, u"doc.text"_s,
    u"gearshape.2"_s, u"shippingbox"_s, u"shippingbox.fill"_s, u"globe"_s, u"network"_s, u"birthday.cake"_s,
    u"applescript"_s, u"gearshape.2.fill"_s, u"wrench.and.screwdriver"_s,
    // main window, list, onboarding, prompts, rows, leftovers
    u"app.dashed"_s, u"app.badge.checkmark"_s, u"questionmark.app"_s, u"questionmark.folder"_s, u"arrow.clockwise"_s,
    u"lock.shield"_s, u"checkmark.circle.fill"_s, u"checkmark.square.fill"_s, u"minus.square"_s, u"lock.fill"_s,
    u"checkmark.circle"_s, u"trash"_s, u"nosign"_s};

// Counts the pixels that are not fully transparent.
int paintedPixels(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return painted;
}

// The icon file a theme really holds under that exact name (Qt would otherwise quietly fall back
// from "a-b-symbolic" to "a-b" and then "a").
bool themeHasFile(const QString &theme, const QString &iconName)
{
    // Searches at any depth below the theme's folder, since themes sort their icons into
    // subfolders. A search path without this theme yields no files and the next one is tried.
    for (const QString &base : QIcon::themeSearchPaths()) {
        QDirIterator files(base + u'/' + theme, {iconName + u".svg"_s, iconName + u".png"_s}, QDir::Files,
                           QDirIterator::Subdirectories);
        if (files.hasNext())
            return true;
    }
    return false;
}

bool adwaitaInstalled()
{
    return QFileInfo::exists(u"/usr/share/icons/Adwaita/index.theme"_s);
}

} // namespace

// Without any icon theme every symbol still draws its stand-in and its icon is not blank; the
// sheet of them comes back as a PNG on standard output.
KESTRUNE_TEST_SCENARIO(standInSheet)
{
    // QGuiApplication keeps using argc and argv, so both are locals that outlive it.
    int argc = 1;
    char name[] = "tst_symbols";
    char *argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    QTemporaryDir empty;
    // Search paths, fallback paths and both theme names are all replaced, as any one left alone
    // could still lead to a real icon.
    QIcon::setThemeSearchPaths({empty.path()});
    QIcon::setFallbackSearchPaths({});
    QIcon::setThemeName(u"none"_s);
    QIcon::setFallbackThemeName(u"none"_s);
    const QStringList names = arguments;
    QImage sheet(int(names.size()) * 40, 40, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (qsizetype index = 0; index < names.size(); ++index) {
        // The exit code tells the parent what failed: 2 for a theme icon still found, 3 for a
        // nearly blank pixmap, 4 for a null or nearly blank icon.
        if (symbolThemeSource(names.at(index)))
            return 2; // the theme was not switched off
        const QPixmap pixmap = symbolPixmap(names.at(index), 32, 1.0);
        if (paintedPixels(pixmap) < 20)
            return 3;
        const QIcon icon = symbolIcon(names.at(index));
        if (icon.isNull() || paintedPixels(icon.pixmap(QSize(22, 22), 1.0)) < 10)
            return 4;
        // A picture 32 wide sits in a slot 40 wide, with 4 on either side: index 2 starts at 84.
        // The 27 quoted symbols make a sheet 1080 wide.
        painter.drawPixmap(int(index) * 40 + 4, 4, pixmap);
    }
    painter.end();
    // Standard output must carry nothing but the PNG, as the parent decodes all of it.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    sheet.save(&out, "PNG");
    fwrite(out.data().constData(), 1, size_t(out.data().size()), stdout);
    return 0;
}

class SymbolsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyQuotedSymbolIsKnown()
    {
        const QStringList known = knownSymbolNames();
        for (const QString &name : quotedSymbols)
            QVERIFY2(known.contains(name), qPrintable(name));
    }

    void themeDrawsEverySymbol_data()
    {
        QTest::addColumn<QString>("symbol");
        for (const QString &name : quotedSymbols)
            QTest::newRow(qPrintable(name)) << name;
    }
    void themeDrawsEverySymbol()
    {
        if (!adwaitaInstalled())
            QSKIP("the Adwaita icon theme is not installed");
        QFETCH(QString, symbol);
        // One symbol may name several theme icons, and each of them has to exist as a file.
        const std::optional<QStringList> source = symbolThemeSource(symbol);
        QVERIFY2(source.has_value(), "drawn stand-in instead of a theme icon");
        for (const QString &iconName : *source)
            QVERIFY2(themeHasFile(u"Adwaita"_s, iconName), qPrintable(iconName));
        for (int size : {16, 36, 48}) {
            const QPixmap pixmap = symbolPixmap(symbol, size, 2.0);
            // At ratio 2.0 there are twice as many pixels each way: size 16 gives 32 by 32, of
            // which more than 16 must be painted.
            QCOMPARE(pixmap.size(), QSize(size * 2, size * 2));
            QCOMPARE(pixmap.devicePixelRatio(), 2.0);
            QVERIFY(paintedPixels(pixmap) > size);
        }
        QVERIFY(paintedPixels(symbolIcon(symbol).pixmap(QSize(22, 22), 1.0)) > 22);
    }

    void tintColoursEveryPaintedPixel()
    {
        const QPixmap tinted = symbolPixmap(u"lock.shield"_s, 48, 1.0, QColor(255, 149, 0));
        const QImage image = tinted.toImage().convertToFormat(QImage::Format_ARGB32);
        int painted = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Partly transparent edge pixels are passed over, as their colour may be rounded
                // when it is stored multiplied by alpha. The count keeps the test from passing
                // when nothing was compared.
                if (qAlpha(pixel) < 255)
                    continue;
                ++painted;
                QCOMPARE(QColor(pixel), QColor(255, 149, 0));
            }
        }
        QVERIFY(painted > 100);
    }

    void disabledIconIsDimmed()
    {
        const QIcon icon = symbolIcon(u"arrow.clockwise"_s, Qt::black);
        const QImage normal = icon.pixmap(QSize(32, 32), 1.0, QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(QSize(32, 32), 1.0, QIcon::Disabled).toImage();
        int normalAlpha = 0;
        int disabledAlpha = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                normalAlpha += qAlpha(normal.pixel(x, y));
                disabledAlpha += qAlpha(disabled.pixel(x, y));
            }
        }
        QVERIFY(normalAlpha > 0);
        // The summed alpha measures how strongly the icon shows: if the normal one reaches
        // 100,000, the disabled one must stay below 50,000.
        QVERIFY(disabledAlpha < normalAlpha / 2);
    }

    // Each symbol has a picture of its own for when the theme lacks it; other names share one.
    void everySymbolHasItsOwnStandIn()
    {
        const QString generic = symbolStandInFile(u"no.such.symbol"_s);
        QVERIFY(QSvgRenderer(generic).isValid());
        // A path in the name must not be followed: this gets the shared picture although "folder"
        // alone is a known symbol.
        QCOMPARE(symbolStandInFile(u"../folder"_s), generic);
        QSet<QString> files;
        for (const QString &name : knownSymbolNames()) {
            const QString file = symbolStandInFile(name);
            QVERIFY2(file != generic, qPrintable(name));
            QVERIFY2(QSvgRenderer(file).isValid(), qPrintable(name));
            files.insert(file);
        }
        // The set drops duplicates, so two symbols sharing a file would make it smaller than the
        // list of names.
        QCOMPARE(files.size(), knownSymbolNames().size());
    }

    void unknownNameIsNeverBlank()
    {
        QVERIFY(!symbolThemeSource(u"no.such.symbol"_s));
        QVERIFY(paintedPixels(symbolPixmap(u"no.such.symbol"_s, 32, 1.0)) > 20);
        QVERIFY(!symbolIcon(u"no.such.symbol"_s).isNull());
    }

    void standInsWithoutTheme()
    {
        // The quoted symbols travel as the child's arguments, so both processes work from the same
        // list.
        const test::ChildResult child = test::runUnprivileged(u"standInSheet"_s, quotedSymbols);
        QCOMPARE(child.exitCode, 0);
        QImage sheet;
        QVERIFY(sheet.loadFromData(child.output, "PNG"));
        QDir().mkpath(test::TestEnvironment::binaryDir() + u"/screenshots"_s);
        sheet.save(test::TestEnvironment::binaryDir() + u"/screenshots/symbol-standins.png"_s);
    }
};

KESTRUNE_WIDGET_TEST_MAIN(SymbolsTest)
#include "tst_symbols.moc"
