#pragma once

#include <optional>

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

class QXmlStreamReader;

namespace kestrune::platform {

// Reads an XML property list through QXmlStreamReader: UTF-8, UTF-16 in either byte order with or
// without a byte order mark, and the 8-bit encodings a declaration names; the predefined entities
// and character references in one pass, without recursion. A list reads when it is well-formed XML
// made of the property-list elements alone (an optional <plist> around one value), declares no
// entities of its own, nests containers no deeper than maxPropertyListDepth and holds no more than
// maxPropertyListObjects elements.
class XmlPlistReader final
{
public:
    explicit XmlPlistReader(QByteArrayView bytes);

    // The whole list in the value model of parsePropertyList().
    std::optional<QVariant> read();

    // The string values of those of `keys` that the root dictionary holds; nothing when the root is
    // not a dictionary or the list does not read. The rest is checked as read() checks it, without
    // being kept.
    std::optional<QHash<QString, QString>> topLevelStrings(const QStringList &keys);

private:
    bool run(const QStringList *wantedKeys);
    std::optional<QVariant> readScalar(QXmlStreamReader &xml, QStringView name, bool keep);

    QByteArray m_bytes;
    QVariant m_root;
    QHash<QString, QString> m_strings;
    bool m_rootIsDictionary = false;
};

} // namespace kestrune::platform
