// How long the UI thread of a main window goes unanswered while its catalogue of 1,000 bundles
// (with real icons) is scanned, listed and measured: the longest gap between two ticks of a 10 ms
// timer, against the same timer on an idle event loop. A window needs a QApplication and the
// widgets, so the measurement runs in kestrune-bench-uigap beside this program.

#include "benchcontext.h"
#include "benchregistry.h"
#include "benchsupport.h"
#include "benchtrees.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDirIterator>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace kestrune::bench {

namespace {

constexpr int bundleCount = 1000;
constexpr qint64 limit = 50;

// A 256-pixel tile in an .icns file, a different colour per bundle, as the sample Mac paints them.
QByteArray iconFile(int index)
{
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 20, 0, 236);
    fill.setColorAt(0, QColor::fromHsv(index * 37 % 360, 150, 250));
    fill.setColorAt(1, QColor::fromHsv((index * 37 + 28) % 360, 230, 170));
    painter.setBrush(fill);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(20, 20, 216, 216), 48, 48);
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "icns");
    return writer.write(image) ? buffer.data() : QByteArray();
}

bool buildTree(const QString &folder)
{
    if (!buildCatalogueTree(folder, bundleCount))
        return false;
    // The catalogue tree's icon files are filler; these bundles get real ones to decode.
    int index = 0;
    QDirIterator bundles(folder, {u"*.app"_s}, QDir::Dirs, QDirIterator::Subdirectories);
    while (bundles.hasNext()) {
        const QByteArray icon = iconFile(index++);
        if (icon.isEmpty() || !writeFile(bundles.next() + u"/Contents/Resources/AppIcon.icns"_s, icon))
            return false;
    }
    return index == bundleCount;
}

QString tree(BenchContext &context)
{
    return context.tree(u"mac-1000-icons"_s, &buildTree);
}

BenchResult run(BenchContext &context)
{
    BenchResult result;
    const QString mac = tree(context);
    if (mac.isEmpty()) {
        result.note = u"could not build the tree"_s;
        return result;
    }
    const ProcessRun probe = runProcess(QCoreApplication::applicationDirPath() + u"/kestrune-bench-uigap"_s,
                                        {mac, QString::number(context.repetitions())});
    const QJsonObject figures = QJsonDocument::fromJson(probe.output).object();
    if (probe.exitCode != 0 || figures.isEmpty()) {
        result.note = u"kestrune-bench-uigap did not run (exit status %1)"_s.arg(probe.exitCode);
        return result;
    }
    const qint64 worst = figures.value(u"worst"_s).toInteger();
    const qint64 idle = figures.value(u"idle"_s).toInteger();
    const qint64 listed = figures.value(u"listed"_s).toInteger();
    result.ours = u"%1 ms"_s.arg(worst);
    result.baseline = u"%1 ms (idle event loop)"_s.arg(idle);
    result.result = u"%1 ms longest gap"_s.arg(worst);
    result.met = listed == bundleCount && worst < limit;
    result.note = u"%1 bundles listed and measured, up to %2 ms per refresh; offscreen, 10 ms timer"_s.arg(listed).arg(
        figures.value(u"slowest"_s).toInteger());
    return result;
}

} // namespace

KESTRUNE_BENCH_ROW(60, BenchRow {u"uigap"_s, u"UI timer gap, 1,000-bundle refresh"_s, u"< 50 ms"_s, false, run});

} // namespace kestrune::bench
