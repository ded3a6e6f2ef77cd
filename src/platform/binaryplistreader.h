#pragma once

#include <optional>

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kestrune::platform {

// Reads a binary property list ("bplist00"). passes() checks the structure without building
// anything: the trailer, the offset table, every object's extent and every reference, following
// references the way decoding expands them. A list passes when all of that is in range, it nests
// no deeper than maxPropertyListDepth, it expands to no more than maxPropertyListObjects objects
// and every dictionary key is a string. Strings are kept as written, U+0000 and unpaired
// surrogates included. Only a list that passes is decoded.
class BinaryPlistReader final
{
public:
    explicit BinaryPlistReader(QByteArrayView bytes);

    static bool looksBinary(QByteArrayView bytes);

    bool passes();

    // After passes(): the whole list in the value model of parsePropertyList().
    std::optional<QVariant> decode() const;

    // After passes(): the string values of those of `keys` that the root dictionary holds; nothing
    // when the root is not a dictionary.
    std::optional<QHash<QString, QString>> topLevelStrings(const QStringList &keys) const;

private:
    struct Pending
    {
        quint64 object;
        int depth; // containers above the object
        bool isKey;
    };
    struct Text
    {
        quint64 start = 0;
        quint64 units = 0;
        bool wide = false; // UTF-16 rather than one byte per character
    };

    bool readTrailer();
    std::optional<quint64> objectOffset(quint64 object) const;
    std::optional<quint64> readLength(quint64 &position, uchar marker) const;
    bool fits(quint64 position, quint64 count, quint64 unit) const;
    bool walk();
    std::optional<QVariant> decodeObject(quint64 object, int depth) const;
    std::optional<Text> textOf(quint64 object) const;
    QString decode(const Text &text) const;
    bool sameText(const Text &text, const QString &other) const;
    quint64 reference(quint64 position) const;

    const uchar *m_data;
    quint64 m_size;
    int m_offsetSize = 0;
    int m_referenceSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_topObject = 0;
    quint64 m_tableOffset = 0;
    bool m_passed = false;
};

} // namespace kestrune::platform
