#pragma once

#include <QByteArray>
#include <QVariant>

namespace kestrune::test {

enum class PlistFormat { xml, binary };

// A property list of the value (maps, lists, strings, integers, booleans, reals, byte arrays).
QByteArray toPlist(const QVariant &value, PlistFormat format = PlistFormat::xml);

} // namespace kestrune::test
