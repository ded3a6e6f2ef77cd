#pragma once

#include <optional>

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kestrune::platform {

// Property lists come from anywhere (a bundle dropped from a disk image is anyone's), so both
// readings refuse, as unreadable, what would swamp the reader: nesting deeper than
// maxPropertyListDepth, more than maxPropertyListObjects objects (a binary list's shared objects
// count once per reference), offsets or references out of range. Time is linear in the size.
inline constexpr int maxPropertyListDepth = 512;
// Real lists hold a few thousand objects; large type declarations a few tens of thousands.
inline constexpr qint64 maxPropertyListObjects = 200'000;
// Info.plists with large type declarations reach hundreds of kilobytes; anything near this is not
// one.
inline constexpr qint64 maxPropertyListFileBytes = 16 * 1024 * 1024;

// An XML or binary property list as a tree of QVariantMap (dictionaries), QVariantList, QString,
// qint64 (integers and keyed archives' identifiers), double, bool, QByteArray and QDateTime (UTC);
// nothing when the bytes are not one. Strings are kept as written, U+0000 included.
std::optional<QVariant> parsePropertyList(QByteArrayView bytes);

// The property list in a regular file of at most maxPropertyListFileBytes; nothing when the file
// is missing, not a regular file (a FIFO or device is never opened for reading), too large or
// not a property list.
std::optional<QVariant> readPropertyList(const QString &path);

// The string values of those of `keys` that the root dictionary of a property list holds (a key
// whose value is no string is left out), without building the tree; nothing when the bytes are no
// property list whose root is a dictionary. The same checks as above apply. The catalogue reads
// every bundle's Info.plist this way.
std::optional<QHash<QString, QString>> propertyListStrings(QByteArrayView bytes, const QStringList &keys);
std::optional<QHash<QString, QString>> readPropertyListStrings(const QString &path, const QStringList &keys);

// For bytes that do not read as a property list at all (a truncated or damaged file): the strings
// a plain search of the bytes finds for `key`, understanding neither format. In XML, in UTF-8 or
// UTF-16, the text of each <string> right after <key>key</key>; in the binary format, which keeps
// values apart from their keys, every string object holding a dot once `key` is among the string
// objects. Only strings of ASCII letters, digits, '.', '-' and '_' are kept, that start with a
// letter or digit and do not end with '.' (at most 255 characters, at most maxSalvagedStrings of
// them).
inline constexpr qsizetype maxSalvagedStrings = 1024;
QStringList salvageIdentifierStrings(QByteArrayView bytes, QLatin1StringView key);

} // namespace kestrune::platform
