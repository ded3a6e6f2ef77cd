#include "platform/binaryplistscan.h"

#include "platform/propertylist.h"

#include <cstring>

#include <QVarLengthArray>
#include <QtEndian>

namespace kestrune::platform {

namespace {

constexpr char magic[] = "bplist00";
constexpr quint64 magicSize = 8;
constexpr quint64 trailerSize = 32;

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

// The widths libplist reads exactly as written; any other would make it see other offsets than
// the ones checked here.
bool isSupportedIntegerSize(int size)
{
    return size == 1 || size == 2 || size == 4 || size == 8;
}

constexpr uchar dictionaryType = 0xD0;
constexpr uchar arrayType = 0xA0;
constexpr uchar asciiType = 0x50;
constexpr uchar utf16Type = 0x60;

} // namespace

BinaryPlistScan::BinaryPlistScan(QByteArrayView bytes)
    : m_data(reinterpret_cast<const uchar *>(bytes.data()))
    , m_size(quint64(bytes.size()))
{
}

bool BinaryPlistScan::looksBinary(QByteArrayView bytes)
{
    return quint64(bytes.size()) >= magicSize && std::memcmp(bytes.data(), magic, magicSize) == 0;
}

bool BinaryPlistScan::passes()
{
    m_passed = false;
    if (!looksBinary(QByteArrayView(reinterpret_cast<const char *>(m_data), qsizetype(m_size))) || !readTrailer())
        return false;
    m_textChecked.assign(size_t(m_objectCount), 0); // a byte per object: at most the file's size
    m_passed = walk();
    return m_passed;
}

bool BinaryPlistScan::readTrailer()
{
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
    const quint64 tableLimit = m_size - trailerSize;
    if (m_objectCount == 0 || m_topObject >= m_objectCount)
        return false;
    if (m_tableOffset < magicSize || m_tableOffset >= tableLimit)
        return false;
    return m_objectCount <= (tableLimit - m_tableOffset) / quint64(m_offsetSize);
}

std::optional<quint64> BinaryPlistScan::objectOffset(quint64 object) const
{
    const quint64 offset = readBigEndian(m_data + m_tableOffset + object * quint64(m_offsetSize), m_offsetSize);
    if (offset < magicSize || offset >= m_tableOffset)
        return std::nullopt;
    return offset;
}

// The element count of the object whose marker was just read; `position` moves past an extended
// count.
std::optional<quint64> BinaryPlistScan::readLength(quint64 &position, uchar marker) const
{
    const quint64 inMarker = marker & 0x0F;
    if (inMarker != 0x0F)
        return inMarker;
    if (position >= m_tableOffset)
        return std::nullopt;
    const uchar lengthMarker = m_data[position++];
    if ((lengthMarker & 0xF0) != 0x10 || (lengthMarker & 0x0F) > 3)
        return std::nullopt;
    const int lengthSize = 1 << (lengthMarker & 0x0F);
    if (m_tableOffset - position < quint64(lengthSize))
        return std::nullopt;
    const quint64 length = readBigEndian(m_data + position, lengthSize);
    position += quint64(lengthSize);
    return length;
}

// Whether `count` items of `unit` bytes from `position` end before the offset table.
bool BinaryPlistScan::fits(quint64 position, quint64 count, quint64 unit) const
{
    if (position > m_tableOffset)
        return false;
    return count <= (m_tableOffset - position) / unit;
}

quint64 BinaryPlistScan::reference(quint64 position) const
{
    return readBigEndian(m_data + position, m_referenceSize);
}

// libplist reads some strings other than they are written: a one-byte string only up to a U+0000
// in it (a label cut short names another agent), and a UTF-16 one without its unpaired surrogates,
// which may even join what is left into a wanted key. It fails the whole list on an empty UTF-16
// string, and its key getter asserts on a key holding U+0000 in either form. Lists holding such
// strings are not read at all. Each string object is looked through once, however often it is
// referred to.
bool BinaryPlistScan::textReadsAsWritten(quint64 object, quint64 position, quint64 units, bool wide, bool isKey)
{
    enum : uchar { unchecked, plain, holdsZero };
    uchar &state = m_textChecked[size_t(object)];
    if (state == unchecked) {
        const uchar *text = m_data + position;
        bool zero = false;
        if (!wide) {
            if (std::memchr(text, 0, size_t(units)) != nullptr)
                return false;
        } else {
            if (units == 0)
                return false;
            for (quint64 i = 0; i < units; ++i) {
                const char16_t unit = char16_t((text[2 * i] << 8) | text[2 * i + 1]);
                if (QChar::isLowSurrogate(unit))
                    return false;
                if (QChar::isHighSurrogate(unit)) {
                    if (i + 1 == units || !QChar::isLowSurrogate(char16_t((text[2 * i + 2] << 8) | text[2 * i + 3])))
                        return false;
                    ++i;
                }
                zero = zero || unit == 0;
            }
        }
        state = zero ? holdsZero : plain;
    }
    return !(isKey && state == holdsZero);
}

bool BinaryPlistScan::walk()
{
    QVarLengthArray<Pending, 256> pending{{m_topObject, 0, false}};
    qint64 visited = 0;
    while (!pending.isEmpty()) {
        const Pending item = pending.back();
        pending.removeLast();
        if (++visited > maxPropertyListObjects)
            return false;
        const std::optional<quint64> offset = objectOffset(item.object);
        if (!offset)
            return false;
        quint64 position = *offset;
        const uchar marker = m_data[position++];
        const uchar type = marker & 0xF0;
        const uchar info = marker & 0x0F;
        if (item.isKey && type != asciiType && type != utf16Type)
            return false;
        switch (type) {
        case 0x00: // false, true; libplist 2.2 fails the whole list on a null object
            if (marker != 0x08 && marker != 0x09)
                return false;
            break;
        case 0x10: // integers of 1 to 16 bytes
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
            if (type != 0x40 && !textReadsAsWritten(item.object, position, *length, type == utf16Type, item.isKey))
                return false;
            break;
        }
        case 0x80: // identifiers of keyed archives
            if (!isSupportedIntegerSize(info + 1) || !fits(position, info + 1, 1))
                return false;
            // libplist 2.2 fails the whole list on one that does not fit in 32 bits.
            if (readBigEndian(m_data + position, info + 1) > 0xFFFFFFFFu)
                return false;
            break;
        case arrayType:
        case dictionaryType: {
            const std::optional<quint64> count = readLength(position, marker);
            if (!count)
                return false;
            const int depth = item.depth + 1;
            if (depth > maxPropertyListDepth)
                return false;
            const quint64 perEntry = type == dictionaryType ? 2 : 1;
            if (*count > quint64(maxPropertyListObjects)
                || !fits(position, *count * perEntry, quint64(m_referenceSize)))
                return false;
            // Every reference counts, not every distinct object: a few objects that refer to each
            // other twice per level expand to millions.
            if (qint64(pending.size()) + visited + qint64(*count * perEntry) > maxPropertyListObjects)
                return false;
            for (quint64 i = 0; i < *count * perEntry; ++i) {
                const quint64 child = reference(position + i * quint64(m_referenceSize));
                if (child >= m_objectCount)
                    return false;
                pending.append(Pending{child, depth, type == dictionaryType && i < *count});
            }
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

std::optional<BinaryPlistScan::Text> BinaryPlistScan::textOf(quint64 object) const
{
    const std::optional<quint64> offset = objectOffset(object);
    if (!offset)
        return std::nullopt;
    quint64 position = *offset;
    const uchar marker = m_data[position++];
    const uchar type = marker & 0xF0;
    if (type != asciiType && type != utf16Type)
        return std::nullopt;
    const std::optional<quint64> length = readLength(position, marker);
    if (!length)
        return std::nullopt;
    Text text{position, *length, type == utf16Type};
    // The full parse hands libplist's UTF-8 to QString::fromUtf8, which drops a leading byte order
    // mark; a key that starts with one then reads as the key without it.
    if (text.wide && text.units > 0 && m_data[position] == 0xFE && m_data[position + 1] == 0xFF) {
        text.start += 2;
        text.units -= 1;
    } else if (!text.wide && text.units >= 3 && std::memcmp(m_data + position, "\xEF\xBB\xBF", 3) == 0) {
        text.start += 3;
        text.units -= 3;
    }
    return text;
}

QString BinaryPlistScan::decode(const Text &text) const
{
    const uchar *bytes = m_data + text.start;
    if (!text.wide)
        return QString::fromUtf8(reinterpret_cast<const char *>(bytes), qsizetype(text.units));
    QString decoded(qsizetype(text.units), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(decoded.data());
    for (quint64 i = 0; i < text.units; ++i)
        out[i] = char16_t((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    return decoded;
}

std::optional<QHash<QString, QString>> BinaryPlistScan::topLevelStrings(const QStringList &keys) const
{
    if (!m_passed)
        return std::nullopt;
    quint64 position = *objectOffset(m_topObject);
    const uchar marker = m_data[position++];
    if ((marker & 0xF0) != dictionaryType)
        return std::nullopt;
    const quint64 count = *readLength(position, marker);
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
        if (wanted == nullptr)
            continue;
        // A later entry with the same key replaces an earlier one, as in libplist.
        if (const std::optional<Text> value = textOf(reference(position + (count + i) * quint64(m_referenceSize))))
            strings.insert(*wanted, decode(*value));
        else
            strings.remove(*wanted);
    }
    return strings;
}

// Compares without decoding: most keys are one-byte strings that differ from the wanted ones in
// length or first characters.
bool BinaryPlistScan::sameText(const Text &text, const QString &other) const
{
    if (text.units != quint64(other.size()))
        return false;
    const uchar *bytes = m_data + text.start;
    const QChar *characters = other.constData();
    for (quint64 i = 0; i < text.units; ++i) {
        const char16_t unit = text.wide ? char16_t((bytes[2 * i] << 8) | bytes[2 * i + 1]) : char16_t(bytes[i]);
        if (unit != characters[i].unicode())
            return false;
    }
    return true;
}

} // namespace kestrune::platform
