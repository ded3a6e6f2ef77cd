#pragma once

#include <optional>
#include <vector>

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

namespace kestrune::platform {

// Reads the structure of a binary property list ("bplist00") without building anything: the
// trailer, the offset table, every object's extent and every reference, following references the
// way a parser expands them. A list passes when all of that is in range, it nests no deeper than
// maxPropertyListDepth, it expands to no more than maxPropertyListObjects objects, every
// dictionary key is a string without U+0000, and every string reads in libplist as it is written
// (no U+0000 in a one-byte string, a UTF-16 one neither empty nor with an unpaired surrogate).
// Only a list that passes may go to libplist.
class BinaryPlistScan final
{
public:
    explicit BinaryPlistScan(QByteArrayView bytes);

    static bool looksBinary(QByteArrayView bytes);

    bool passes();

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
    bool textReadsAsWritten(quint64 object, quint64 position, quint64 units, bool wide, bool isKey);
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
    std::vector<uchar> m_textChecked; // per object: what textReadsAsWritten() found
    bool m_passed = false;
};

} // namespace kestrune::platform
