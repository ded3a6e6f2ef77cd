/*
 * Encodes binary property lists piece by piece. A caller encodes an object, passes the bytes to
 * add(), uses the returned indexes as references in arrays and dictionaries, and calls build() to
 * lay it all out. Indexes and bytes are not checked, so malformed files can be made too.
 */
#include "binaryplistbuilder.h"

namespace kestrune::test {

namespace {

// Fills from the last byte backwards and drops what does not fit: 0x1234 gives 12 34 in two bytes,
// but 34 in one.
QByteArray bigEndian(quint64 value, int size)
{
    QByteArray bytes(size, '\0');
    for (int i = size - 1; i >= 0; --i) {
        bytes[i] = char(value & 0xFF);
        value >>= 8;
    }
    return bytes;
}

} // namespace

// The index is the position in m_objects. An object may refer to an index that is added later,
// which makes cycles possible.
int BinaryPlistBuilder::add(const QByteArray &object)
{
    m_objects.append(object);
    return int(m_objects.size() - 1);
}

// Counts below 15 share the type's byte: type 0x50 with count 3 gives 53. Count 20 gives 5F 12 00
// 00 00 14.
QByteArray BinaryPlistBuilder::marker(quint8 type, qsizetype count) const
{
    if (count < 15)
        return QByteArray(1, char(type | quint8(count)));
    QByteArray bytes(1, char(type | 0x0F));
    bytes.append(char(0x12)); // a four-byte integer follows
    bytes.append(bigEndian(quint64(count), 4));
    return bytes;
}

QByteArray BinaryPlistBuilder::references(const QList<int> &indexes) const
{
    QByteArray bytes;
    for (int index : indexes)
        bytes.append(bigEndian(quint64(index), m_referenceSize));
    return bytes;
}

QByteArray BinaryPlistBuilder::integer(quint8 value) const
{
    return QByteArray("\x10", 1) + char(value);
}

QByteArray BinaryPlistBuilder::asciiString(const QByteArray &text) const
{
    return marker(0x50, text.size()) + text;
}

QByteArray BinaryPlistBuilder::utf16String(const QString &text) const
{
    // The count is in UTF-16 units, so a character outside the basic plane counts as two.
    QByteArray bytes = marker(0x60, text.size());
    for (const QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xFF));
    }
    return bytes;
}

QByteArray BinaryPlistBuilder::array(const QList<int> &indexes) const
{
    return marker(0xA0, indexes.size()) + references(indexes);
}

QByteArray BinaryPlistBuilder::dictionary(const QList<int> &keys, const QList<int> &values) const
{
    return marker(0xD0, keys.size()) + references(keys) + references(values);
}

QByteArray BinaryPlistBuilder::build(int topObject, int offsetSize) const
{
    QByteArray bytes("bplist00");
    QList<quint64> offsets;
    for (const QByteArray &object : m_objects) {
        offsets.append(quint64(bytes.size()));
        bytes.append(object);
    }
    const quint64 tableOffset = quint64(bytes.size());
    if (offsetSize == 0)
        offsetSize = tableOffset < 0x100 ? 1 : tableOffset < 0x10000 ? 2 : tableOffset < 0x100000000ULL ? 4 : 8;
    for (quint64 offset : offsets)
        bytes.append(bigEndian(offset, offsetSize));
    // Starts the 32-byte trailer: 6 + 1 + 1 + 3 * 8.
    bytes.append(QByteArray(6, '\0'));
    bytes.append(char(offsetSize));
    bytes.append(char(m_referenceSize));
    bytes.append(bigEndian(quint64(m_objects.size()), 8));
    bytes.append(bigEndian(quint64(topObject), 8));
    bytes.append(bigEndian(tableOffset, 8));
    return bytes;
}

} // namespace kestrune::test
