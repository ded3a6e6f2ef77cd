#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace kestrune::test {

// Hand-made binary property lists, for shapes no writer produces: shared objects, cycles, deep
// nesting, broken offsets. Objects are raw encoded bytes; references are object indexes.
class BinaryPlistBuilder final
{
public:
    explicit BinaryPlistBuilder(int referenceSize = 1) : m_referenceSize(referenceSize) { }

    // Appends an encoded object and returns its index.
    int add(const QByteArray &object);

    QByteArray integer(quint8 value) const;
    QByteArray asciiString(const QByteArray &text) const;
    QByteArray utf16String(const QString &text) const;
    QByteArray array(const QList<int> &references) const;
    QByteArray dictionary(const QList<int> &keys, const QList<int> &values) const;

    // The whole file: header, objects, offset table and trailer. `offsetSize` 0 picks the smallest.
    QByteArray build(int topObject = 0, int offsetSize = 0) const;

private:
    QByteArray marker(quint8 type, qsizetype count) const;
    QByteArray references(const QList<int> &indexes) const;

    int m_referenceSize;
    QList<QByteArray> m_objects;
};

} // namespace kestrune::test
