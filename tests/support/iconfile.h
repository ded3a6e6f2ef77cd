#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

namespace kestrune::test {

// A small .icns picture for a sample bundle: a rounded square of the colour with the initials in
// white, `letterSize` pixels high; empty when it cannot be written.
QByteArray iconFile(const QColor &colour, const QString &initials, int letterSize);

} // namespace kestrune::test
