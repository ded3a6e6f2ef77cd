#include "platform/xmlplistscan.h"

#include "platform/propertylist.h"

#include <algorithm>
#include <cstring>

namespace kestrune::platform {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void appendUtf8(std::string &out, quint32 code)
{
    if (code >= 0x10000) {
        out += char(0xF0 | ((code >> 18) & 0x07));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else if (code >= 0x800) {
        out += char(0xE0 | ((code >> 12) & 0x0F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else if (code >= 0x80) {
        out += char(0xC0 | ((code >> 6) & 0x1F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(code);
    }
}

// A numeric character reference's value ("#65", "#x41"), as libplist accepts it: at most eight
// characters, not zero, at most U+10FFFF.
std::optional<quint32> characterReference(std::string_view name)
{
    if (name.size() < 2 || name.size() > 8 || name[0] != '#')
        return std::nullopt;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty())
        return std::nullopt;
    quint32 value = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * (hex ? 16 : 10) + quint32(digit);
    }
    if (value == 0 || value > 0x10FFFF)
        return std::nullopt;
    return value;
}

// Appends a run of character data with its entities resolved; false on an entity libplist refuses.
bool appendUnescaped(std::string &out, std::string_view text)
{
    if (text.find('&') == std::string_view::npos) {
        out.append(text);
        return true;
    }
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // libplist leaves a final "&" of a run alone.
        if (c != '&' || i + 1 == text.size()) {
            out += c;
            ++i;
            continue;
        }
        const size_t end = text.find(';', i + 1);
        if (end == std::string_view::npos || end == i + 1)
            return false;
        const std::string_view name = text.substr(i + 1, end - i - 1);
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "apos")
            out += '\'';
        else if (name == "quot")
            out += '"';
        else if (const std::optional<quint32> code = characterReference(name))
            appendUtf8(out, *code);
        else
            return false;
        i = end + 1;
    }
    return true;
}

} // namespace

XmlPlistScan::XmlPlistScan(QByteArrayView bytes, QStringList wantedKeys)
    : m_data(bytes.data())
    , m_end(bytes.size())
    , m_wanted(std::move(wantedKeys))
{
}

namespace {

template<size_t size>
bool isName(QByteArrayView name, const char (&text)[size])
{
    return std::memcmp(name.data(), text, size - 1) == 0;
}

} // namespace

XmlPlistScan::Tag XmlPlistScan::classify(QByteArrayView name)
{
    switch (name.size()) {
    case 3:
        return isName(name, "key") ? Tag::key : Tag::other;
    case 4:
        if (isName(name, "dict"))
            return Tag::dictionary;
        if (isName(name, "real") || isName(name, "date") || isName(name, "data") || isName(name, "true"))
            return Tag::scalar;
        return Tag::other;
    case 5:
        if (isName(name, "plist"))
            return Tag::plist;
        if (isName(name, "array"))
            return Tag::array;
        if (isName(name, "false"))
            return Tag::scalar;
        return isName(name, "/dict") ? Tag::endDictionary : Tag::other;
    case 6:
        if (isName(name, "string"))
            return Tag::string;
        if (isName(name, "/plist"))
            return Tag::endPlist;
        return isName(name, "/array") ? Tag::endArray : Tag::other;
    case 7:
        return isName(name, "integer") ? Tag::scalar : Tag::other;
    default:
        return Tag::other;
    }
}

// Which wanted key UTF-8 `key` is, without converting the many keys that are none of them.
int XmlPlistScan::wantedIndex(const std::string &key) const
{
    const bool ascii = std::all_of(key.cbegin(), key.cend(), [](char c) { return uchar(c) < 0x80; });
    for (qsizetype i = 0; i < m_wanted.size(); ++i) {
        const QString &wanted = m_wanted.at(i);
        if (ascii) {
            if (key.size() == size_t(wanted.size())
                && std::equal(key.cbegin(), key.cend(), wanted.cbegin(), [](char a, QChar b) { return b.unicode() == uchar(a); }))
                return int(i);
        } else if (QString::fromUtf8(key.data(), qsizetype(key.size())) == wanted) {
            return int(i);
        }
    }
    return -1;
}

bool XmlPlistScan::passes()
{
    m_passed = scan();
    return m_passed;
}

std::optional<QHash<QString, QString>> XmlPlistScan::topLevelStrings() const
{
    if (!m_passed || m_root != Element::dictionary)
        return std::nullopt;
    return m_strings;
}

bool XmlPlistScan::scan()
{
    if (std::memchr(m_data, 0, size_t(m_end)) != nullptr)
        return false; // U+0000 is allowed nowhere in XML
    // The open elements, as libplist tracks them: a closing tag must match the innermost one.
    std::vector<char> open;
    // For each open element: whether it is a dictionary below the root one whose key waits for its
    // value. libplist refuses a value without a key in any dictionary; the root's own keys are
    // followed in m_hasPendingKey.
    std::vector<bool> keyWaits;
    const auto takesNestedValue = [&](bool isKey) {
        if (open.empty() || open.back() != 'd')
            return true;
        if (isKey) {
            keyWaits.back() = true;
            return true;
        }
        const bool hadKey = keyWaits.back();
        keyWaits.back() = false;
        return hadKey;
    };
    int containers = 0; // only dictionaries and arrays become nodes, so only they nest the tree
    bool emptyRoot = false;
    while (true) {
        skipSpace();
        if (m_pos >= m_end)
            return containers == 0; // libplist refuses a dictionary or array left open, not a plist
        if (m_data[m_pos] != '<')
            return false;
        ++m_pos;
        if (m_pos >= m_end)
            return false;
        const char next = m_data[m_pos];
        if (next == '?') {
            if (!skipPast("?>", true))
                return false;
            continue;
        }
        if (next == '!') {
            if (!skipDeclaration())
                return false;
            continue;
        }
        QByteArrayView name;
        bool isEmpty = false;
        if (!readTag(name, isEmpty))
            return false;

        const Tag tag = classify(name);
        if (emptyRoot && tag != Tag::endPlist)
            return false;
        switch (tag) {
        case Tag::plist:
            if (isEmpty)
                return false;
            open.push_back('p');
            keyWaits.push_back(false);
            break;
        case Tag::dictionary:
        case Tag::array: {
            const Element element = tag == Tag::dictionary ? Element::dictionary : Element::array;
            if (m_root == Element::none) {
                m_root = element;
                if (isEmpty) {
                    // libplist would fill a following value into this empty root; only the end
                    // of the document may follow.
                    emptyRoot = true;
                    break;
                }
            } else if (m_atRoot) {
                if (!m_hasPendingKey)
                    return false; // a value without its key
                valueAtRoot(element, nullptr);
            } else if (!takesNestedValue(false)) {
                return false;
            }
            if (!isEmpty) {
                open.push_back(tag == Tag::dictionary ? 'd' : 'a');
                keyWaits.push_back(false);
                if (++containers > maxPropertyListDepth)
                    return false;
                m_atRoot = m_root == Element::dictionary && containers == 1;
            }
            break;
        }
        case Tag::endPlist:
        case Tag::endDictionary:
        case Tag::endArray: {
            const char kind = tag == Tag::endPlist ? 'p' : tag == Tag::endDictionary ? 'd' : 'a';
            if (open.empty() || open.back() != kind)
                return false;
            open.pop_back();
            keyWaits.pop_back();
            if (kind != 'p')
                --containers;
            m_atRoot = m_root == Element::dictionary && containers == 1;
            if (open.empty())
                return true; // the root is complete; libplist reads no further
            break;
        }
        case Tag::key:
        case Tag::string:
        case Tag::scalar: {
            const bool isKeyName = tag == Tag::key && !m_hasPendingKey && !isEmpty;
            const bool isText = tag == Tag::key || tag == Tag::string;
            // Keys and strings are always resolved: libplist refuses a list with a bad entity in any.
            std::string &content = m_text;
            content.clear();
            if (!isEmpty && !readText(name, isText ? &content : nullptr))
                return false;
            if (m_root == Element::none)
                return true; // a lone value is the whole list
            if (!m_atRoot) {
                const bool waits = !open.empty() && open.back() == 'd' && keyWaits.back();
                if (!takesNestedValue(tag == Tag::key && !waits && !isEmpty))
                    return false;
                break;
            }
            if (isKeyName) {
                m_hasPendingKey = true;
                m_pendingWanted = wantedIndex(content);
            } else {
                // libplist takes a second key in a row, or an empty one, as a string value.
                if (!m_hasPendingKey)
                    return false;
                valueAtRoot(isText ? Element::string : Element::otherValue, &content);
            }
            break;
        }
        case Tag::other:
            return false;
        }
    }
}

void XmlPlistScan::valueAtRoot(Element element, const std::string *text)
{
    if (m_pendingWanted >= 0) {
        // A later entry with the same key replaces an earlier one, as in libplist.
        const QString &key = m_wanted.at(m_pendingWanted);
        if (element == Element::string && text != nullptr)
            m_strings.insert(key, QString::fromUtf8(text->data(), qsizetype(text->size())));
        else
            m_strings.remove(key);
    }
    m_hasPendingKey = false;
    m_pendingWanted = -1;
}

void XmlPlistScan::skipSpace()
{
    while (m_pos < m_end && isSpace(m_data[m_pos]))
        ++m_pos;
}

bool XmlPlistScan::startsWith(const char *text) const
{
    const qsizetype length = qsizetype(std::strlen(text));
    return m_end - m_pos >= length && std::memcmp(m_data + m_pos, text, size_t(length)) == 0;
}

// Moves past a double-quoted run starting at the current quote.
bool XmlPlistScan::skipQuoted()
{
    ++m_pos;
    while (m_pos < m_end && m_data[m_pos] != '"')
        ++m_pos;
    if (m_pos >= m_end)
        return false;
    ++m_pos;
    return true;
}

bool XmlPlistScan::skipPast(const char *marker, bool honourQuotes)
{
    while (m_pos < m_end) {
        const char c = m_data[m_pos];
        if (c == marker[0] && startsWith(marker)) {
            m_pos += qsizetype(std::strlen(marker));
            return true;
        }
        if (honourQuotes && c == '"') {
            if (!skipQuoted())
                return false;
            continue;
        }
        if (!honourQuotes) {
            // Straight to the next place the marker could start.
            const void *found = std::memchr(m_data + m_pos + 1, marker[0], size_t(m_end - m_pos - 1));
            m_pos = found ? static_cast<const char *>(found) - m_data : m_end;
            continue;
        }
        ++m_pos;
    }
    return false;
}

// At the "!" of "<!": a comment or a document type declaration.
bool XmlPlistScan::skipDeclaration()
{
    if (startsWith("!--")) {
        m_pos += 3;
        return skipPast("-->", false);
    }
    if (!startsWith("!DOCTYPE"))
        return false;
    m_pos += 8;
    while (m_pos < m_end) {
        const char c = m_data[m_pos];
        if (c == '"') {
            if (!skipQuoted())
                return false;
        } else if (c == '>') {
            ++m_pos;
            return true;
        } else if (c == '[') {
            return skipPast("]>", true);
        } else {
            ++m_pos;
        }
    }
    return false;
}

// At the first character of a tag's name; ends past its ">".
bool XmlPlistScan::readTag(QByteArrayView &name, bool &isEmpty)
{
    const qsizetype start = m_pos;
    while (m_pos < m_end && !isSpace(m_data[m_pos]) && m_data[m_pos] != '<' && m_data[m_pos] != '>')
        ++m_pos;
    qsizetype nameEnd = m_pos;
    while (m_pos < m_end && m_data[m_pos] != '>' && m_data[m_pos] != '<') {
        if (m_data[m_pos] == '"') {
            if (!skipQuoted())
                return false;
            continue;
        }
        ++m_pos;
    }
    if (m_pos >= m_end || m_data[m_pos] != '>')
        return false;
    isEmpty = m_data[m_pos - 1] == '/';
    if (isEmpty && m_pos - 1 < nameEnd)
        nameEnd = m_pos - 1;
    name = QByteArrayView(m_data + start, nameEnd - start);
    ++m_pos;
    return !name.isEmpty();
}

// The content of a text element up to its end tag: character data (entities resolved), CDATA
// sections as they stand, comments left out. `content` may be null when the text is not needed.
bool XmlPlistScan::readText(QByteArrayView name, std::string *content)
{
    while (true) {
        const qsizetype start = m_pos;
        const void *tag = std::memchr(m_data + m_pos, '<', size_t(m_end - m_pos));
        m_pos = tag ? static_cast<const char *>(tag) - m_data : m_end;
        if (m_pos + 1 >= m_end)
            return false;
        if (content != nullptr && !appendUnescaped(*content, std::string_view(m_data + start, size_t(m_pos - start))))
            return false;
        ++m_pos;
        if (m_data[m_pos] == '/') {
            ++m_pos;
            if (m_end - m_pos < name.size() || std::memcmp(m_data + m_pos, name.data(), size_t(name.size())) != 0)
                return false;
            m_pos += name.size();
            skipSpace();
            if (m_pos >= m_end || m_data[m_pos] != '>')
                return false;
            ++m_pos;
            return true;
        }
        if (startsWith("!--")) {
            m_pos += 3;
            if (!skipPast("-->", false))
                return false;
        } else if (startsWith("![CDATA[")) {
            m_pos += 8;
            const qsizetype sectionStart = m_pos;
            if (!skipPast("]]>", false))
                return false;
            if (content != nullptr)
                content->append(m_data + sectionStart, size_t(m_pos - 3 - sectionStart));
        } else {
            return false;
        }
    }
}

} // namespace kestrune::platform
