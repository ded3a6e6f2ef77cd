/*
 * Paints a gradient tile with centred letters into a 128 by 128 image and encodes it in memory as
 * icns.
 */
#include "support/iconfile.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

namespace kestrune::test {

QByteArray iconFile(const QColor &colour, const QString &initials, int letterSize)
{
    QImage image(128, 128, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, 128);
    gradient.setColorAt(0, colour.lighter(130));
    gradient.setColorAt(1, colour.darker(120));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(10, 10, 108, 108), 24, 24);
    QFont letters = painter.font();
    letters.setPixelSize(letterSize);
    letters.setBold(true);
    painter.setFont(letters);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(10, 10, 108, 108), Qt::AlignCenter, initials);
    // Painting must be over before the writer reads the image, and the painter must let go of it
    // before it is destroyed.
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The icns format comes from a Qt image plugin; without it write() fails and the result is
    // empty.
    QImageWriter writer(&buffer, "icns");
    if (!writer.write(image))
        return {};
    return buffer.data();
}

} // namespace kestrune::test
