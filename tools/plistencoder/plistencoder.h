#pragma once

#include <QByteArray>
#include <QVariant>

namespace kestrune {

enum class PlistFormat { xml, binary };

// A property list of the value, written by libplist: maps (keys in sorted order, as Xcode writes
// them), lists, strings, booleans, integers, reals and byte arrays. For the sample Mac and the
// tests' trees; Kestrune itself only reads property lists.
QByteArray encodePlist(const QVariant &value, PlistFormat format = PlistFormat::xml);

} // namespace kestrune
