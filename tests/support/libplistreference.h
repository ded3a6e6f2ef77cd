#pragma once

#include <optional>

#include <QByteArrayView>
#include <QString>
#include <QVariant>

namespace kestrune::test {

// libplist 2.2 as an independent reading of property lists, to hold Kestrune's reader against. It
// cannot take every list: it reads XML as UTF-8 only, unescapes entities in quadratic time,
// recurses once per nesting level, expands shared binary objects into copies, asserts on a key or
// string holding U+0000 and drops unpaired surrogates. So it is given only bytes that Kestrune's
// reader read (whose guards bound nesting and expansion), of at most maxLibplistBytes, binary or
// UTF-8 XML that declares no other encoding, whose reading holds no text with U+0000 or an
// unpaired surrogate.
inline constexpr qsizetype maxLibplistBytes = 256 * 1024;
bool libplistCanTake(QByteArrayView bytes, const QVariant &ours);

// libplist's reading in the value model of platform::parsePropertyList(); nothing when it reads
// none. Only for bytes libplistCanTake(). XML readers turn line ends into "\n" and libplist does
// not: the texts of XML lists are given after that turn.
std::optional<QVariant> libplistReading(QByteArrayView bytes);

// Empty when libplist cannot take the bytes, reads nothing from them (it refuses some lists the
// platform reads: identifiers beyond 32 bits, empty UTF-16 strings) or reads what `ours` holds;
// otherwise where the readings differ. Dates are compared where libplist's 32-bit seconds reach.
QString differenceFromLibplist(QByteArrayView bytes, const std::optional<QVariant> &ours);

} // namespace kestrune::test
