#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

namespace kestrune::platform {

// Reads an XML property list the way libplist 2.2 tokenises it (declarations, comments, CDATA,
// quoted attributes, text elements up to their end tag) without building a tree. A list passes
// when libplist would find nothing it cannot read in it, it holds no U+0000, and dictionaries and
// arrays nest no deeper than maxPropertyListDepth; anything this reading does not understand would
// fail in libplist too and does not pass. On the way it keeps the string values of the wanted
// keys of the root dictionary.
class XmlPlistScan final
{
public:
    explicit XmlPlistScan(QByteArrayView bytes, QStringList wantedKeys = {});

    bool passes();

    // After passes(): the string values of the wanted keys that the root dictionary holds;
    // nothing when the root is not a dictionary.
    std::optional<QHash<QString, QString>> topLevelStrings() const;

private:
    enum class Element { none, plist, dictionary, array, key, string, otherValue };
    enum class Tag { other, plist, dictionary, array, key, string, scalar, endPlist, endDictionary, endArray };
    static Tag classify(QByteArrayView name);

    bool scan();
    void skipSpace();
    bool startsWith(const char *text) const;
    bool skipQuoted();
    bool skipPast(const char *marker, bool honourQuotes);
    bool skipDeclaration();
    bool readTag(QByteArrayView &name, bool &isEmpty);
    bool readText(QByteArrayView name, std::string *content);
    void valueAtRoot(Element element, const std::string *text);
    int wantedIndex(const std::string &key) const;

    const char *m_data;
    qsizetype m_end;
    qsizetype m_pos = 0;
    QStringList m_wanted;

    Element m_root = Element::none;
    bool m_atRoot = false; // directly inside the root dictionary
    bool m_hasPendingKey = false; // a key of the root dictionary waits for its value
    int m_pendingWanted = -1;     // which wanted key it is, or -1
    QHash<QString, QString> m_strings;
    std::string m_text; // the current text element's content, its buffer kept between elements
    bool m_passed = false;
};

} // namespace kestrune::platform
