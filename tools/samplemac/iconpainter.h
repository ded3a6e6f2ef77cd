#pragma once

#include <QByteArray>
#include <QString>

namespace kestrune::samplemac {

// The .icns file of an application icon: a coloured tile with the application's initials. `key`
// picks the colours and the shape, so that every application keeps its look whatever the seed.
// Needs a QGuiApplication (fonts); empty when the icns image plugin is missing.
QByteArray paintIcon(const QString &initials, quint64 key);

// The initials an icon shows: the first letters of the first two words of the name.
QString initialsOf(const QString &name);

} // namespace kestrune::samplemac
