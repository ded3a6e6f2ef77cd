#pragma once

#include <optional>

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kestrune::platform {

// Property lists come from anywhere (a bundle dropped from a disk image is anyone's), so both
// functions refuse, as unreadable, what would crash or swamp the parser or read other than it is
// written: nesting deeper than maxPropertyListDepth, binary lists whose shared objects expand to
// more than maxPropertyListObjects, offsets or references out of range, dictionary keys holding
// U+0000, and binary lists' strings that libplist would read otherwise or not at all (a one-byte
// string holding U+0000, a UTF-16 one that is empty or has an unpaired surrogate).
inline constexpr int maxPropertyListDepth = 512;
// Real lists hold a few thousand objects; this many cost libplist about 35 MB and a tenth of a second.
inline constexpr qint64 maxPropertyListObjects = 200'000;
// Info.plists and launch plists are a few kilobytes; anything near this is not one.
inline constexpr qint64 maxPropertyListFileBytes = 4 * 1024 * 1024;

// An XML or binary property list as a tree of QVariantMap (dictionaries), QVariantList, QString,
// qint64, double, bool, QByteArray and QDateTime (UTC); nothing when the bytes are not one.
std::optional<QVariant> parsePropertyList(QByteArrayView bytes);

// The property list in a regular file of at most maxPropertyListFileBytes; nothing when the file
// is missing, not a regular file (a FIFO or device is never opened for reading), too large or
// not a property list.
std::optional<QVariant> readPropertyList(const QString &path);

// The string values of those of `keys` that the root dictionary of a property list holds (a key
// whose value is no string is left out), read straight from the bytes without building the
// tree; nothing when the bytes are no property list whose root is a dictionary. The same checks
// as above apply. The catalogue reads every bundle's Info.plist this way: a full parse would cost
// several times the reading of the file.
std::optional<QHash<QString, QString>> propertyListStrings(QByteArrayView bytes, const QStringList &keys);
std::optional<QHash<QString, QString>> readPropertyListStrings(const QString &path, const QStringList &keys);

} // namespace kestrune::platform
