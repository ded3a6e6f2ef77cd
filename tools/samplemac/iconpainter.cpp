/*
 * Paints an application icon in memory and returns it as icns bytes. paintIcon takes the colours,
 * tile shape and letter colour from one key, and tileShape builds the outline used for both fills
 * and the border. initialsOf supplies text short enough for the two font sizes used here. No state
 * is kept between calls.
 */
#include "iconpainter.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace kestrune::samplemac {

namespace {

// The margin, pen width and font sizes in paintIcon are plain pixel numbers chosen for this side,
// so they have to change along with it.
constexpr int iconSide = 256;

// On the 216-pixel tile, variant 1 gets a corner radius of about 26 and the default about 49.
// Variants 2 and 3 both take the default.
QPainterPath tileShape(int variant, const QRectF &area)
{
    QPainterPath path;
    switch (variant) {
    case 0:
        path.addEllipse(area);
        break;
    case 1:
        path.addRoundedRect(area, area.width() * 0.12, area.width() * 0.12);
        break;
    default:
        path.addRoundedRect(area, area.width() * 0.225, area.width() * 0.225);
        break;
    }
    return path;
}

} // namespace

// Skipping empty parts guarantees that front() has a character to read, even with doubled spaces.
// "Lumen Browser" gives "LB", "Lumen" gives "L", and an empty or blank name gives "?".
QString initialsOf(const QString &name)
{
    QString initials;
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    for (const QString &word : words) {
        if (initials.size() == 2)
            break;
        initials.append(word.front().toUpper());
    }
    return initials.isEmpty() ? u"?"_s : initials;
}

// Key 1000 gives hue 280 (1000 % 360), variant 1 (1000 >> 9) and dark letters, since 1000 >> 13 is
// 0.
QByteArray paintIcon(const QString &initials, quint64 key)
{
    const int hue = int(key % 360);
    const int variant = int((key >> 9) % 4);
    const bool lightGlyph = ((key >> 13) & 3) != 0;

    QImage image(iconSide, iconSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The border is stroked centred on the tile's edge, so part of it falls outside; the 20-pixel
    // margin keeps it from being cut off.
    const QRectF tile(20, 20, iconSide - 40, iconSide - 40);
    const QPainterPath shape = tileShape(variant, tile);
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, QColor::fromHsv(hue, 150, 250));
    fill.setColorAt(1, QColor::fromHsv((hue + 28) % 360, 230, 170));
    painter.fillPath(shape, fill);

    QRadialGradient shine(tile.center().x(), tile.top() + tile.height() * 0.2, tile.width() * 0.7);
    shine.setColorAt(0, QColor(255, 255, 255, 90));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillPath(shape, shine);
    painter.setPen(QPen(QColor::fromHsv((hue + 28) % 360, 255, 110, 160), 3));
    painter.drawPath(shape);

    QFont font(u"DejaVu Sans"_s);
    font.setBold(true);
    font.setPixelSize(initials.size() > 1 ? 92 : 128);
    painter.setFont(font);
    painter.setPen(lightGlyph ? QColor(255, 255, 255) : QColor::fromHsv(hue, 255, 70));
    painter.drawText(tile, Qt::AlignCenter, initials);
    // Painting has to end before the writer reads the image.
    painter.end();

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "icns");
    if (!writer.write(image))
        return {};
    return buffer.data();
}

} // namespace kestrune::samplemac
