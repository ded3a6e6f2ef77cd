/*
 * Saves pictures of widgets as PNG files and composes one of a sheet lying over its window.
 */
#include "screenshots.h"

#include "support/testenvironment.h"

#include <algorithm>

#include <QDir>
#include <QPainter>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace kestrune::test {

bool saveScreenshot(const QPixmap &picture, const QString &name)
{
    const QString folder = TestEnvironment::binaryDir() + u"/screenshots"_s;
    QDir().mkpath(folder);
    return !picture.isNull() && picture.save(folder + u'/' + name + u".png"_s, "PNG");
}

QPixmap windowWithSheet(QWidget &window, QWidget &sheet, int topDivisor)
{
    QPixmap picture = window.grab();
    const QPixmap sheetPicture = sheet.grab();
    QPainter painter(&picture);
    painter.fillRect(QRect(QPoint(0, 0), window.size()), QColor(0, 0, 0, 40));
    // A window 500 high, a sheet 300 high and a divisor of 2 put the top at (500 - 300) / 2 = 100.
    // A sheet taller than the window stays at 0, so its top is not cut off.
    const QPoint origin((window.width() - sheet.width()) / 2,
                        std::max(0, (window.height() - sheet.height()) / topDivisor));
    painter.setPen(QColor(0, 0, 0, 90));
    painter.drawRect(QRect(origin - QPoint(1, 1), sheet.size() + QSize(1, 1)));
    painter.drawPixmap(origin, sheetPicture);
    painter.end();
    return picture;
}

} // namespace kestrune::test
