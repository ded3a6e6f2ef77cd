#pragma once

#include <QByteArray>
#include <QVariant>

namespace kestrune::samplemac {

enum class PlistFormat { xml, binary };

// A property list of the value: maps (keys in sorted order, as Xcode writes them), lists, strings,
// booleans, integers, reals and byte arrays.
QByteArray encodePlist(const QVariant &value, PlistFormat format);

} // namespace kestrune::samplemac
