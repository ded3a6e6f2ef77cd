/*
 * Checks a binary property list in place, then turns it, or just chosen strings of its root
 * dictionary, into Qt values. passes() has to run first: readTrailer() takes the integer widths
 * and the offset table's position from the end of the buffer, and walk() then follows references
 * from the top object. An object number leads through the offset table to a marker byte, whose
 * high half gives the type and low half a size or count. The decoding methods take that same path
 * but leave most bounds tests to walk(), so whatever they read must first be checked there.
 */
#include "platform/binaryplistreader.h"

#include "platform/propertylist.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QDateTime>
#include <QStringDecoder>
#include <QVarLengthArray>
#include <QtEndian>

namespace kestrune::platform {

namespace {

constexpr char magic[] = "bplist00";
// Leaves out the terminating zero that the array above also holds.
constexpr quint64 magicSize = 8;
constexpr quint64 trailerSize = 32;

// Callers must know that `count` bytes are readable. The pointer may be unaligned, which
// qFromBigEndian() accepts.
quint64 readBigEndian(const uchar *bytes, int count)
{
    switch (count) {
    case 1:
        return bytes[0];
    case 2:
        return qFromBigEndian<quint16>(bytes);
    case 4:
        return qFromBigEndian<quint32>(bytes);
    case 8:
        return qFromBigEndian<quint64>(bytes);
    default: {
        quint64 value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 8) | bytes[i];
        return value;
    }
    }
}

// The widths writers use for offsets, references and identifiers.
bool isSupportedIntegerSize(int size)
{
    // Refusing zero matters as much as refusing odd widths, because readTrailer() and fits()
    // divide by these sizes.
    return size == 1 || size == 2 || size == 4 || size == 8;
}

// Only the high half of the marker is compared with these: 0xA3 is an array of three elements,
// 0x53 a one-byte string of three characters.
constexpr uchar dictionaryType = 0xD0;
constexpr uchar arrayType = 0xA0;
constexpr uchar asciiType = 0x50;
constexpr uchar utf16Type = 0x60;

QDateTime referenceDate()
{
    // UTC is explicit so that the local time zone does not shift decoded dates.
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

// Seconds from the reference date, to the millisecond; a time no calendar reaches reads as an
// invalid date rather than failing the list.
QDateTime dateAt(double seconds)
{
    // Converting NaN, an infinity or a huge double to qint64 is undefined, so these are turned
    // away first. At 1e14 seconds the count in milliseconds, 1e17, still fits.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14)
        return QDateTime();
    // Truncating toward zero gives both parts the same sign: -1.5 becomes -1 second and -500
    // milliseconds.
    const double whole = std::trunc(seconds);
    return referenceDate().addSecs(qint64(whole)).addMSecs(qint64((seconds - whole) * 1e6) / 1000);
}

} // namespace

// Only the pointer and size are kept, so the caller's bytes must stay alive and unchanged as long
// as the reader is used.
BinaryPlistReader::BinaryPlistReader(QByteArrayView bytes)
    : m_data(reinterpret_cast<const uchar *>(bytes.data())), m_size(quint64(bytes.size()))
{ }

bool BinaryPlistReader::looksBinary(QByteArrayView bytes)
{
    // The size test comes first so that memcmp() never reads past a short buffer.
    return quint64(bytes.size()) >= magicSize && std::memcmp(bytes.data(), magic, magicSize) == 0;
}

bool BinaryPlistReader::passes()
{
    // Cleared before any check, so a failure on the way out leaves decoding closed.
    m_passed = false;
    if (!looksBinary(QByteArrayView(reinterpret_cast<const char *>(m_data), qsizetype(m_size))) || !readTrailer())
        return false;
    m_passed = walk();
    return m_passed;
}

bool BinaryPlistReader::readTrailer()
{
    // Below 41 bytes there is no room for header, trailer and a single byte between them. The test
    // also keeps the subtractions from m_size from wrapping around.
    if (m_size < magicSize + trailerSize + 1)
        return false;
    const uchar *trailer = m_data + m_size - trailerSize;
    m_offsetSize = trailer[6];
    m_referenceSize = trailer[7];
    m_objectCount = readBigEndian(trailer + 8, 8);
    m_topObject = readBigEndian(trailer + 16, 8);
    m_tableOffset = readBigEndian(trailer + 24, 8);
    if (!isSupportedIntegerSize(m_offsetSize) || !isSupportedIntegerSize(m_referenceSize))
        return false;
    // The offset table has to end where the trailer begins.
    const quint64 tableLimit = m_size - trailerSize;
    if (m_objectCount == 0 || m_topObject >= m_objectCount)
        return false;
    if (m_tableOffset < magicSize || m_tableOffset >= tableLimit)
        return false;
    // Dividing avoids the overflow that multiplying a huge object count could cause. With 100
    // bytes, a table at 50 and 2-byte offsets, (68 - 50) / 2 allows 9 objects. This bound is what
    // lets objectOffset() read the table unchecked.
    return m_objectCount <= (tableLimit - m_tableOffset) / quint64(m_offsetSize);
}

std::optional<quint64> BinaryPlistReader::objectOffset(quint64 object) const
{
    // `object` must be below m_objectCount; walk() tests that for each reference, and
    // readTrailer() for the top object.
    const quint64 offset = readBigEndian(m_data + m_tableOffset + object * quint64(m_offsetSize), m_offsetSize);
    // Objects lie between header and offset table, so a returned offset has at least its marker
    // byte to read.
    if (offset < magicSize || offset >= m_tableOffset)
        return std::nullopt;
    return offset;
}

// The element count of the object whose marker was just read; `position` moves past an extended
// count.
std::optional<quint64> BinaryPlistReader::readLength(quint64 &position, uchar marker) const
{
    // Counts up to 14 sit in the marker; 15 means that an integer object with the count follows.
    // The bytes 0x5F 0x11 0x01 0x00 give a string of 256 characters, with `position` left just
    // after them.
    const quint64 inMarker = marker & 0x0F;
    if (inMarker != 0x0F)
        return inMarker;
    if (position >= m_tableOffset)
        return std::nullopt;
    const uchar lengthMarker = m_data[position++];
    // The count must be an integer of 1, 2, 4 or 8 bytes; a 16-byte one would not fit the result.
    if ((lengthMarker & 0xF0) != 0x10 || (lengthMarker & 0x0F) > 3)
        return std::nullopt;
    const int lengthSize = 1 << (lengthMarker & 0x0F);
    // `position` is at most m_tableOffset here, so the difference cannot wrap.
    if (m_tableOffset - position < quint64(lengthSize))
        return std::nullopt;
    const quint64 length = readBigEndian(m_data + position, lengthSize);
    position += quint64(lengthSize);
    return length;
}

// Whether `count` items of `unit` bytes from `position` end before the offset table.
bool BinaryPlistReader::fits(quint64 position, quint64 count, quint64 unit) const
{
    // Without this the unsigned subtraction below would wrap to a huge room.
    if (position > m_tableOffset)
        return false;
    // Division keeps a huge `count` from overflowing. A count of zero fits even right at the
    // table.
    return count <= (m_tableOffset - position) / unit;
}

quint64 BinaryPlistReader::reference(quint64 position) const
{
    // Does no bounds test: the caller must have passed the whole run of references through fits().
    return readBigEndian(m_data + position, m_referenceSize);
}

bool BinaryPlistReader::walk()
{
    // An explicit stack replaces recursion, so nesting in the input does not use up the call
    // stack. Each entry carries its own depth and whether it was referred to as a key.
    QVarLengthArray<Pending, 256> pending {{m_topObject, 0, false}};
    qint64 visited = 0;
    while (!pending.isEmpty()) {
        const Pending item = pending.back();
        pending.removeLast();
        // An object is counted once per reference to it. Together with the depth limit this also
        // ends lists whose containers refer back to themselves.
        if (++visited > maxPropertyListObjects)
            return false;
        const std::optional<quint64> offset = objectOffset(item.object);
        if (!offset)
            return false;
        quint64 position = *offset;
        const uchar marker = m_data[position++];
        const uchar type = marker & 0xF0;
        const uchar info = marker & 0x0F;
        // Tested per reference, since the same object may be a key in one place and a value in
        // another.
        if (item.isKey && type != asciiType && type != utf16Type)
            return false;
        switch (type) {
        case 0x00: // false, true; the value model has no null
            if (marker != 0x08 && marker != 0x09)
                return false;
            break;
        case 0x10: // integers of 1 to 16 bytes
            // The low half is a power of two: 0x12 means 4 bytes, 0x14 the largest, 16.
            if (info > 4 || !fits(position, quint64(1) << info, 1))
                return false;
            break;
        case 0x20: // reals of 4 or 8 bytes
            if ((info != 2 && info != 3) || !fits(position, quint64(1) << info, 1))
                return false;
            break;
        case 0x30: // dates
            if (marker != 0x33 || !fits(position, 8, 1))
                return false;
            break;
        case 0x40: // data
        case asciiType:
        case utf16Type: {
            const std::optional<quint64> length = readLength(position, marker);
            const quint64 unit = type == utf16Type ? 2 : 1;
            if (!length || !fits(position, *length, unit))
                return false;
            break;
        }
        case 0x80: // identifiers of keyed archives
            // Here the low half is the width less one, not a power of two: 0x80 has 1 byte, 0x83
            // has 4.
            if (!isSupportedIntegerSize(info + 1) || !fits(position, info + 1, 1))
                return false;
            break;
        case arrayType:
        case dictionaryType: {
            const std::optional<quint64> count = readLength(position, marker);
            if (!count)
                return false;
            // The root container gives its children depth 1. The limit applies to containers even
            // when empty, and a plain value inside the deepest one still passes.
            const int depth = item.depth + 1;
            if (depth > maxPropertyListDepth)
                return false;
            const quint64 perEntry = type == dictionaryType ? 2 : 1;
            // The count is capped first so that doubling it for a dictionary cannot overflow.
            if (*count > quint64(maxPropertyListObjects)
                || !fits(position, *count * perEntry, quint64(m_referenceSize)))
                return false;
            // Every reference counts, not every distinct object: a few objects that refer to each
            // other twice per level expand to millions.
            if (qint64(pending.size()) + visited + qint64(*count * perEntry) > maxPropertyListObjects)
                return false;
            for (quint64 i = 0; i < *count * perEntry; ++i) {
                const quint64 child = reference(position + i * quint64(m_referenceSize));
                // objectOffset() would read outside the table for a number this large.
                if (child >= m_objectCount)
                    return false;
                // A dictionary stores its keys first, then its values in the same order: with two
                // entries, references 0 and 1 are keys, 2 and 3 their values.
                pending.append(Pending {child, depth, type == dictionaryType && i < *count});
            }
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

std::optional<QVariant> BinaryPlistReader::decode() const
{
    if (!m_passed)
        return std::nullopt;
    return decodeObject(m_topObject, 0);
}

// walk() has checked every extent and reference this follows, and that nesting stops at
// maxPropertyListDepth, which bounds the recursion.
std::optional<QVariant> BinaryPlistReader::decodeObject(quint64 object, int depth) const
{
    const std::optional<quint64> offset = objectOffset(object);
    if (!offset || depth > maxPropertyListDepth)
        return std::nullopt;
    quint64 position = *offset;
    const uchar marker = m_data[position++];
    const uchar info = marker & 0x0F;
    switch (marker & 0xF0) {
    case 0x00:
        return QVariant(marker == 0x09);
    case 0x10: {
        // Integers of 1, 2 and 4 bytes are unsigned, of 8 bytes signed; of 16 bytes the low half
        // is kept, in two's complement like the others.
        const int size = 1 << info;
        // One byte 0xFF gives 255, while eight of them give -1. For 16 bytes the read starts 8
        // bytes in, at the low half.
        return QVariant(qint64(readBigEndian(m_data + position + (size == 16 ? 8 : 0), size == 16 ? 8 : size)));
    }
    case 0x20:
        if (info == 2)
            return QVariant(double(qFromBigEndian<float>(m_data + position)));
        return QVariant(qFromBigEndian<double>(m_data + position));
    case 0x30:
        return QVariant(dateAt(qFromBigEndian<double>(m_data + position)));
    case 0x40: {
        const std::optional<quint64> length = readLength(position, marker);
        if (!length)
            return std::nullopt;
        // This constructor copies, so the result does not depend on the input buffer.
        return QVariant(QByteArray(reinterpret_cast<const char *>(m_data + position), qsizetype(*length)));
    }
    case asciiType:
    case utf16Type: {
        const std::optional<Text> text = textOf(object);
        if (!text)
            return std::nullopt;
        return QVariant(decode(*text));
    }
    case 0x80:
        // Identifiers come out as plain integers, so the caller cannot tell them from the integer
        // type.
        return QVariant(qint64(readBigEndian(m_data + position, info + 1)));
    case arrayType: {
        const std::optional<quint64> count = readLength(position, marker);
        if (!count)
            return std::nullopt;
        QVariantList list;
        // walk() has capped the count, so a forged one cannot ask for a huge reservation.
        list.reserve(qsizetype(*count));
        for (quint64 i = 0; i < *count; ++i) {
            // A shared object is decoded anew for each reference, which is why walk() limits the
            // expanded total. One failed element fails the whole list.
            std::optional<QVariant> item = decodeObject(reference(position + i * quint64(m_referenceSize)), depth + 1);
            if (!item)
                return std::nullopt;
            list.append(std::move(*item));
        }
        return QVariant(std::move(list));
    }
    case dictionaryType: {
        const std::optional<quint64> count = readLength(position, marker);
        if (!count)
            return std::nullopt;
        QVariantMap map;
        for (quint64 i = 0; i < *count; ++i) {
            const std::optional<Text> key = textOf(reference(position + i * quint64(m_referenceSize)));
            // The value stands `count` references after its key.
            std::optional<QVariant> value
                = decodeObject(reference(position + (*count + i) * quint64(m_referenceSize)), depth + 1);
            if (!key || !value)
                return std::nullopt;
            // A repeated key keeps its last value, as in topLevelStrings(). The map orders entries
            // by key, so the order in the input is lost.
            map.insert(decode(*key), std::move(*value));
        }
        return QVariant(std::move(map));
    }
    default:
        return std::nullopt;
    }
}

std::optional<BinaryPlistReader::Text> BinaryPlistReader::textOf(quint64 object) const
{
    const std::optional<quint64> offset = objectOffset(object);
    if (!offset)
        return std::nullopt;
    quint64 position = *offset;
    const uchar marker = m_data[position++];
    const uchar type = marker & 0xF0;
    // Also how topLevelStrings() finds out that a value is not a string.
    if (type != asciiType && type != utf16Type)
        return std::nullopt;
    const std::optional<quint64> length = readLength(position, marker);
    if (!length)
        return std::nullopt;
    // `position` is now at the first character. The length is in units, so a wide string takes
    // twice as many bytes.
    return Text {position, *length, type == utf16Type};
}

QString BinaryPlistReader::decode(const Text &text) const
{
    const uchar *bytes = m_data + text.start;
    if (!text.wide) {
        // Writers keep one-byte strings to ASCII; other bytes read as UTF-8, a leading byte order
        // mark kept like any other character.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return utf8(QByteArrayView(reinterpret_cast<const char *>(bytes), qsizetype(text.units)));
    }
    QString decoded(qsizetype(text.units), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(decoded.data());
    // Units are copied one by one without pairing surrogates, which keeps unpaired ones as
    // written.
    for (quint64 i = 0; i < text.units; ++i)
        out[i] = char16_t((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    return decoded;
}

std::optional<QHash<QString, QString>> BinaryPlistReader::topLevelStrings(const QStringList &keys) const
{
    if (!m_passed)
        return std::nullopt;
    // Both this and the length below can be dereferenced untested, because walk() has already read
    // them for the top object.
    quint64 position = *objectOffset(m_topObject);
    const uchar marker = m_data[position++];
    if ((marker & 0xF0) != dictionaryType)
        return std::nullopt;
    const quint64 count = *readLength(position, marker);
    // Agrees with decode() on repeated keys: the last entry counts, so a later value that is not a
    // string removes an earlier string.
    QHash<QString, QString> strings;
    for (quint64 i = 0; i < count; ++i) {
        const std::optional<Text> key = textOf(reference(position + i * quint64(m_referenceSize)));
        if (!key)
            return std::nullopt;
        const QString *wanted = nullptr;
        for (const QString &candidate : keys) {
            if (sameText(*key, candidate)) {
                wanted = &candidate;
                break;
            }
        }
        // Values of other keys are not even looked up, which makes this cheaper than decoding the
        // list.
        if (wanted == nullptr)
            continue;
        // A later entry with the same key replaces an earlier one.
        if (const std::optional<Text> value = textOf(reference(position + (count + i) * quint64(m_referenceSize))))
            strings.insert(*wanted, decode(*value));
        else
            strings.remove(*wanted);
    }
    return strings;
}

// Compares without decoding: most keys are one-byte ASCII strings that differ from the wanted ones
// in length or first characters.
bool BinaryPlistReader::sameText(const Text &text, const QString &other) const
{
    const uchar *bytes = m_data + text.start;
    // In non-ASCII text a byte is not a character: U+00E9 takes two bytes in UTF-8 but one QChar,
    // so the length test below would wrongly reject an equal key.
    if (!text.wide && std::any_of(bytes, bytes + text.units, [](uchar byte) { return byte >= 0x80; }))
        return decode(text) == other;
    // From here one unit matches one QChar, so differing lengths settle it, and the loop stays
    // within both texts.
    if (text.units != quint64(other.size()))
        return false;
    const QChar *characters = other.constData();
    for (quint64 i = 0; i < text.units; ++i) {
        const char16_t unit = text.wide ? char16_t((bytes[2 * i] << 8) | bytes[2 * i + 1]) : char16_t(bytes[i]);
        if (unit != characters[i].unicode())
            return false;
    }
    return true;
}

} // namespace kestrune::platform
