/*
 * Parses an XML property list in one forward pass, with a stack of open containers in place of
 * recursion. In run(), a start tag either pushes a Frame or goes to readScalar(), and an end tag
 * pops the finished container and hands it to its parent. read() keeps the whole tree, while
 * topLevelStrings() applies the same checks but keeps only the wanted texts of the root
 * dictionary. A fault found on the way ends the run with no result rather than a partial one.
 */
#include "platform/xmlplistreader.h"

#include "platform/propertylist.h"

#include <algorithm>
#include <vector>

#include <QDateTime>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

namespace {

// An open <plist>, array or dictionary on run()'s stack, gathering its content until its end tag.
// When nothing is kept, list and map stay empty and only the flags and the key are used.
struct Frame
{
    enum class Kind { plist, array, dictionary };
    Kind kind;
    bool isRootDictionary = false;
    bool hasKey = false; // a dictionary's key waits for its value
    bool hasValue = false; // <plist> holds its one value
    QString key = {};
    QVariantList list = {};
    QVariantMap map = {};
};

// Narrower than QChar::isSpace(), which would also take characters such as the no-break space.
bool isXmlSpace(QChar character)
{
    return character == u' ' || character == u'\t' || character == u'\n' || character == u'\r';
}

// Empty text counts as blank too, which is what lets <true/> through.
bool isBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), isXmlSpace);
}

QStringView trimmed(QStringView text)
{
    while (!text.isEmpty() && isXmlSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isXmlSpace(text.back()))
        text.chop(1);
    return text;
}

// Decimal or "0x" hexadecimal with an optional sign; values above the signed range keep their bits,
// as in the binary format's 16-byte integers.
std::optional<qint64> integerFrom(QStringView text)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    int base = 10;
    // The size test asks for at least one character after the prefix: "0x" alone stays decimal and
    // fails at the 'x', while "-0x10" gives -16.
    if (text.size() > 2 && text.front() == u'0' && (text.at(1) == u'x' || text.at(1) == u'X')) {
        base = 16;
        text = text.sliced(2);
    }
    if (text.isEmpty())
        return std::nullopt;
    quint64 magnitude = 0;
    for (const QChar character : text) {
        // isDigit() also accepts the digits of other scripts, so the 0x80 limit keeps this to
        // ASCII.
        const int digit = character.isDigit() && character.unicode() < 0x80            ? character.unicode() - u'0'
            : base == 16 && character.unicode() >= u'a' && character.unicode() <= u'f' ? character.unicode() - u'a' + 10
            : base == 16 && character.unicode() >= u'A' && character.unicode() <= u'F' ? character.unicode() - u'A' + 10
                                                                                       : -1;
        // Tests for overflow before multiplying. In decimal, 18446744073709551615 passes, but with
        // a last digit of 6 the limit falls to 1844674407370955160, below the magnitude gathered
        // so far, and the number is refused.
        if (digit < 0 || magnitude > (~quint64(0) - quint64(digit)) / quint64(base))
            return std::nullopt;
        magnitude = magnitude * quint64(base) + quint64(digit);
    }
    if (negative && magnitude > (quint64(1) << 63))
        return std::nullopt;
    // Negating in unsigned arithmetic avoids signed overflow for the lowest value, whose magnitude
    // of 2^63 maps onto itself. Without a sign, 18446744073709551615 comes out as -1.
    return negative ? qint64(~magnitude + 1) : qint64(magnitude);
}

std::optional<double> realFrom(QStringView text)
{
    bool ok = false;
    const double value = trimmed(text).toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<QDateTime> dateFrom(QStringView text)
{
    QDateTime date = QDateTime::fromString(trimmed(text).toString(), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    // A date without a zone parses as local time. setTimeSpec() keeps the clock reading and
    // changes only its meaning, so "2024-05-01T10:00:00" becomes 10:00 UTC; with "+02:00" at its
    // end it skips this step and becomes 08:00 UTC.
    if (date.timeSpec() == Qt::LocalTime)
        date.setTimeSpec(Qt::UTC);
    return date.toUTC();
}

// Base64 between any spacing: only whole groups of four give bytes, and trailing '=' drop what they
// pad. Other characters, or '=' before the end, make the list unreadable.
std::optional<QByteArray> dataFrom(QStringView text)
{
    const auto valueOf = [](char16_t character) -> int {
        if (character >= u'A' && character <= u'Z')
            return character - u'A';
        if (character >= u'a' && character <= u'z')
            return character - u'a' + 26;
        if (character >= u'0' && character <= u'9')
            return character - u'0' + 52;
        if (character == u'+')
            return 62;
        if (character == u'/')
            return 63;
        // Padding adds six zero bits, so that the last group still fills up to four characters.
        return character == u'=' ? 0 : -1;
    };
    QByteArray decoded;
    decoded.reserve(text.size() / 4 * 3);
    quint32 group = 0;
    int count = 0;
    int padding = 0;
    for (const QChar character : text) {
        if (isXmlSpace(character))
            continue;
        const int value = valueOf(character.unicode());
        // After one '=' only another may follow, and after two nothing but spacing.
        if (value < 0 || (padding > 0 && character != u'=') || padding == 2)
            return std::nullopt;
        padding += character == u'=' ? 1 : 0;
        group = (group << 6) | quint32(value);
        if (++count == 4) {
            decoded.append(char(group >> 16)).append(char(group >> 8)).append(char(group));
            group = 0;
            count = 0;
        }
    }
    // The zero bits of the padding were decoded as bytes and must go: "TQ==" gives 4D 00 00, and
    // dropping two leaves "M".
    decoded.chop(qMin(padding, 2));
    return decoded;
}

// The text of the element just started, up to its end tag: character data, CDATA sections and
// character references, comments and processing instructions left out. Nothing when another element
// or an entity the reader could not resolve is inside.
std::optional<QString> elementText(QXmlStreamReader &xml)
{
    // One text can arrive in several pieces, so they are joined: "a<!-- x -->b" gives "ab".
    QString text;
    while (true) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
            text += xml.text();
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        // This is the element's own end tag, since a nested start tag would have ended in the
        // default case. It is consumed here, so run() sees no end tag for keys and scalars.
        case QXmlStreamReader::EndElement:
            return text;
        default:
            return std::nullopt;
        }
    }
}

} // namespace

// fromRawData() makes no copy, so the caller's bytes must stay alive and unchanged while the
// reader is in use; only prepending a mark below builds a copy.
XmlPlistReader::XmlPlistReader(QByteArrayView bytes) : m_bytes(QByteArray::fromRawData(bytes.data(), bytes.size()))
{
    // UTF-16 without a byte order mark shows itself by the zero byte beside the first '<'; the
    // stream reader recognises only the little-endian form of that, so both are given a mark.
    if (bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] == '<')
        m_bytes = QByteArray("\xFE\xFF") + m_bytes;
    else if (bytes.size() >= 2 && bytes[0] == '<' && bytes[1] == '\0')
        m_bytes = QByteArray("\xFF\xFE") + m_bytes;
}

// The root may be of any supported type, a lone string as well as a dictionary.
std::optional<QVariant> XmlPlistReader::read()
{
    if (!run(nullptr))
        return std::nullopt;
    return m_root;
}

// A root that is no dictionary gives nothing, while a dictionary without the wanted keys gives an
// empty hash. The document is read to its end even once the keys are found, since a later
// duplicate or fault still changes the result.
std::optional<QHash<QString, QString>> XmlPlistReader::topLevelStrings(const QStringList &keys)
{
    if (!run(&keys) || !m_rootIsDictionary)
        return std::nullopt;
    return m_strings;
}

// One element that holds no others; an invalid QVariant stands for a checked value not kept.
std::optional<QVariant> XmlPlistReader::readScalar(QXmlStreamReader &xml, QStringView name, bool keep)
{
    const bool isText = name == u"string"_s || name == u"key"_s;
    if (!isText && name != u"integer"_s && name != u"real"_s && name != u"true"_s && name != u"false"_s
        && name != u"date"_s && name != u"data"_s)
        return std::nullopt;
    const std::optional<QString> text = elementText(xml);
    if (!text)
        return std::nullopt;
    // Text is returned even when `keep` is false, because run() may need it for a wanted key.
    if (isText)
        return QVariant(*text);
    if (name == u"true"_s || name == u"false"_s) {
        if (!isBlank(*text))
            return std::nullopt;
        return keep ? QVariant(name == u"true"_s) : QVariant();
    }
    // Stays empty when the conversion below fails, so malformed content fails the whole list in
    // both modes.
    std::optional<QVariant> value;
    if (name == u"integer"_s) {
        if (const std::optional<qint64> number = integerFrom(*text))
            value = QVariant(*number);
    } else if (name == u"real"_s) {
        if (const std::optional<double> number = realFrom(*text))
            value = QVariant(*number);
    } else if (name == u"date"_s) {
        if (const std::optional<QDateTime> date = dateFrom(*text))
            value = QVariant(*date);
    } else if (const std::optional<QByteArray> data = dataFrom(*text)) {
        value = QVariant(*data);
    }
    if (value && !keep)
        return QVariant();
    return value;
}

// A null `wantedKeys` keeps the full tree. Results of an earlier run are cleared first, so one
// object can serve several calls.
bool XmlPlistReader::run(const QStringList *wantedKeys)
{
    const bool keep = wantedKeys == nullptr;
    m_root = QVariant();
    m_strings.clear();
    m_rootIsDictionary = false;

    QXmlStreamReader xml(m_bytes);
    std::vector<Frame> frames;
    bool hasRoot = false;
    // Arrays and dictionaries open at this moment; <plist> is not counted.
    int containers = 0;
    qint64 elements = 0;

    // Whether a value may start here: the root, the one value of <plist>, an array item or the
    // value of a dictionary's key.
    const auto takesValue = [&] {
        // With no frame open, a value outside <plist> is accepted as the root, but only once.
        if (frames.empty())
            return !hasRoot;
        const Frame &parent = frames.back();
        switch (parent.kind) {
        case Frame::Kind::plist:
            return !parent.hasValue;
        case Frame::Kind::array:
            return true;
        case Frame::Kind::dictionary:
            return parent.hasKey;
        }
        return false;
    };
    // Relies on takesValue() having agreed. For a container that was asked at its start tag, and
    // the parent's state cannot change before the end tag.
    const auto place = [&](QVariant &&value) {
        if (frames.empty()) {
            hasRoot = true;
            m_root = std::move(value);
            return;
        }
        Frame &parent = frames.back();
        switch (parent.kind) {
        case Frame::Kind::plist:
            parent.hasValue = true;
            hasRoot = true;
            m_root = std::move(value);
            break;
        case Frame::Kind::array:
            if (keep)
                parent.list.append(std::move(value));
            break;
        case Frame::Kind::dictionary:
            parent.hasKey = false;
            // When nothing is kept, numbers and containers arrive as an invalid QVariant. A string
            // followed by an integer under the same wanted key therefore leaves no entry for it.
            if (parent.isRootDictionary && !keep && wantedKeys->contains(parent.key)) {
                // A later entry with the same key replaces an earlier one.
                if (value.typeId() == QMetaType::QString)
                    m_strings.insert(parent.key, value.toString());
                else
                    m_strings.remove(parent.key);
            }
            if (keep)
                parent.map.insert(parent.key, std::move(value));
            break;
        }
    };

    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        case QXmlStreamReader::DTD:
            // The format knows the predefined entities only; declared ones could also expand.
            if (!xml.entityDeclarations().isEmpty())
                return false;
            break;
        case QXmlStreamReader::Characters:
            // Only spacing may stand between elements; the text inside keys and scalars is
            // consumed by elementText() and does not come here.
            if (!isBlank(xml.text()))
                return false;
            break;
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.name();
            if (name == u"plist"_s) {
                if (!frames.empty() || hasRoot)
                    return false;
                frames.push_back(Frame {Frame::Kind::plist});
                break;
            }
            // Keys count as well as values: a dictionary with a single string makes three.
            if (++elements > maxPropertyListObjects)
                return false;
            // Of two <key> elements in a row, the second is the value: <key>a</key><key>b</key>
            // stores "b" under "a".
            const bool isKey = name == u"key"_s && !frames.empty() && frames.back().kind == Frame::Kind::dictionary
                && !frames.back().hasKey;
            if (isKey) {
                std::optional<QString> key = elementText(xml);
                if (!key)
                    return false;
                frames.back().key = std::move(*key);
                frames.back().hasKey = true;
                break;
            }
            // A <key> where a value belongs reads as a string.
            if (!takesValue())
                return false;
            const bool isArray = name == u"array"_s;
            if (isArray || name == u"dict"_s) {
                // Falls again at each container's end tag, so this limits nesting, not the total.
                if (++containers > maxPropertyListDepth)
                    return false;
                // Must be worked out before the push below, while the top frame is still the
                // parent.
                const bool isRoot = frames.empty() || frames.back().kind == Frame::Kind::plist;
                Frame frame {isArray ? Frame::Kind::array : Frame::Kind::dictionary};
                frame.isRootDictionary = isRoot && !isArray;
                if (frame.isRootDictionary)
                    m_rootIsDictionary = true;
                frames.push_back(std::move(frame));
                break;
            }
            std::optional<QVariant> value = readScalar(xml, name, keep);
            if (!value)
                return false;
            place(std::move(*value));
            break;
        }
        case QXmlStreamReader::EndElement: {
            if (frames.empty())
                return false;
            // Popped before place() runs, so that the top of the stack is then the parent.
            Frame frame = std::move(frames.back());
            frames.pop_back();
            if (frame.kind == Frame::Kind::plist) {
                if (!frame.hasValue)
                    return false;
                break;
            }
            --containers;
            // The last key never got its value.
            if (frame.kind == Frame::Kind::dictionary && frame.hasKey)
                return false;
            // Even an unkept container has to be placed: this clears the parent's waiting key, or
            // records that the root was seen.
            if (!keep)
                place(QVariant());
            else if (frame.kind == Frame::Kind::array)
                place(QVariant(std::move(frame.list)));
            else
                place(QVariant(std::move(frame.map)));
            break;
        }
        case QXmlStreamReader::EndDocument:
            break;
        default: // an entity the reader could not resolve, or an error
            return false;
        }
    }
    // atEnd() is also true after a reader error, so leaving the loop does not by itself show a
    // complete document.
    return !xml.hasError() && hasRoot && frames.empty();
}

} // namespace kestrune::platform
