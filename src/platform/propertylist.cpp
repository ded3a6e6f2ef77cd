/*
 * Turns property list bytes into a QVariant tree or into just the chosen root strings, and
 * separately searches damaged bytes for identifier-like strings. The functions taking a path read
 * the file under the size limit and pass its bytes on; those taking bytes check the size again,
 * since they can be called directly. The first bytes decide between the binary and the XML reader,
 * and a binary reader is asked for values only after passes() has returned true. Salvaging uses
 * neither reader's parsing: it scans the bytes and puts each candidate through one shared filter,
 * SalvagedStrings.
 */
#include "platform/propertylist.h"

#include "platform/binaryplistreader.h"
#include "platform/filesystem.h"
#include "platform/xmlplistreader.h"

#include <QSet>
#include <QStringDecoder>
#include <QVarLengthArray>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

namespace {

bool isIdentifierCharacter(char16_t character)
{
    return (character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z')
        || (character >= u'0' && character <= u'9') || character == u'.' || character == u'-' || character == u'_';
}

// These overloads let offer() read QChar, char16_t and single bytes through one template. A byte
// from 0x80 up becomes a unit in U+0080 to U+00FF, which isIdentifierCharacter() rejects.
char16_t unitOf(QChar character)
{
    return character.unicode();
}
char16_t unitOf(char16_t unit)
{
    return unit;
}
char16_t unitOf(uchar byte)
{
    return byte;
}

// Collects the accepted strings in the order they are first offered. The list keeps that order and
// the set drops repeats, so a repeated string does not count towards the limit.
class SalvagedStrings
{
public:
    bool isFull() const { return m_found.size() >= maxSalvagedStrings; }

    // Keeps `text` when it is shaped like an identifier.
    template<typename Unit> void offer(const Unit *text, qsizetype length, bool needsDot)
    {
        if (length == 0 || length > 255 || isFull())
            return;
        QString candidate(length, Qt::Uninitialized);
        bool hasDot = false;
        for (qsizetype i = 0; i < length; ++i) {
            const char16_t unit = unitOf(text[i]);
            // One unsuitable character drops the whole candidate; it is not shortened to the part
            // that fits.
            if (!isIdentifierCharacter(unit))
                return;
            hasDot = hasDot || unit == u'.';
            candidate[i] = QChar(unit);
        }
        const auto isLetterOrDigit = [](QChar character) { return character.isLetterOrNumber(); };
        // The length check above makes front() and back() valid here. ".app" and "com." are
        // refused either way, "NSString" only when a dot is needed, and "a.b" passes.
        if ((needsDot && !hasDot) || !isLetterOrDigit(candidate.front()) || candidate.back() == u'.')
            return;
        if (!m_seen.contains(candidate)) {
            m_seen.insert(candidate);
            m_found.append(std::move(candidate));
        }
    }

    // Moves the list out, so it is the last call on a collector.
    QStringList take() { return std::move(m_found); }

private:
    QSet<QString> m_seen;
    QStringList m_found;
};

bool isXmlSpace(QChar character)
{
    return character == u' ' || character == u'\t' || character == u'\n' || character == u'\r';
}

// The text of every <string> right after <key>key</key>, up to the next markup.
void salvageFromXml(SalvagedStrings &found, QStringView text, QLatin1StringView key)
{
    const QString keyElement = u"<key>"_s + key + u"</key>"_s;
    static constexpr QStringView stringTag = u"<string>";
    qsizetype from = 0;
    while (!found.isFull()) {
        const qsizetype at = text.indexOf(keyElement, from);
        if (at < 0)
            return;
        qsizetype position = at + keyElement.size();
        while (position < text.size() && isXmlSpace(text.at(position)))
            ++position;
        // Set before the <string> test, so that a key followed by something else is passed over
        // and the search still moves forward.
        from = position;
        if (!text.sliced(position).startsWith(stringTag))
            continue;
        const qsizetype start = position + stringTag.size();
        const qsizetype end = text.indexOf(u'<', start);
        if (end < 0)
            return; // cut off inside the value
        // No dot is required here: the key directly before the value already says what it is.
        found.offer(text.constData() + start, end - start, false);
        // Resumes on the '<' itself, not after it, because it may open the next <key> when the
        // closing tag is missing.
        from = end;
    }
}

// A one-byte string object's marker: the length in the marker itself, or in one byte after it.
QByteArray oneByteStringObject(QLatin1StringView text)
{
    QByteArray object;
    // A four-letter key gives the marker 0x54. "CFBundleIdentifier" has 18 characters, too many
    // for the low four bits, so it gives 0x5F 0x10 0x12.
    if (text.size() < 15)
        object.append(char(0x50 | text.size()));
    else
        object.append("\x5F\x10").append(char(text.size()));
    return object.append(text.data(), text.size());
}

void salvageFromBinary(SalvagedStrings &found, QByteArrayView bytes, QLatin1StringView key)
{
    // A longer key has no one-byte length. Looking for the marker together with the text keeps a
    // longer string that merely contains the key from matching in the usual case.
    if (key.size() > 255 || !bytes.contains(oneByteStringObject(key)))
        return;
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype size = bytes.size();
    // Advances one byte at a time, even after a string was found: object boundaries are unknown
    // here, so a byte that only looks like a marker must not make the scan jump over a real one.
    for (qsizetype position = 0; position < size && !found.isFull(); ++position) {
        const uchar type = data[position] & 0xF0;
        if (type != 0x50 && type != 0x60)
            continue;
        qsizetype start = position + 1;
        qsizetype length = data[position] & 0x0F;
        // A low half of 0x0F means that the length follows as an integer object. Only the one-byte
        // form, marked 0x10, is read, so the length is at most 255.
        if (length == 0x0F) {
            if (start + 1 >= size || data[start] != 0x10)
                continue;
            length = data[start + 1];
            start += 2;
        }
        if (type == 0x50) {
            if (start + length <= size)
                found.offer(data + start, length, true);
            continue;
        }
        // For this type the length counts UTF-16 units, so the text takes twice as many bytes; one
        // that would run past the end is skipped.
        if (start + 2 * length > size)
            continue;
        QVarLengthArray<char16_t, 256> units(length);
        // The units are stored high byte first: 0x00 0x63 becomes 'c'.
        for (qsizetype i = 0; i < length; ++i)
            units[i] = char16_t((data[start + 2 * i] << 8) | data[start + 2 * i + 1]);
        found.offer(units.constData(), length, true);
    }
}

// XML in UTF-16 shows itself by a byte order mark or by a zero byte beside the first '<'.
std::optional<QStringConverter::Encoding> utf16Encoding(QByteArrayView bytes)
{
    if (bytes.size() < 2)
        return std::nullopt;
    const uchar first = uchar(bytes[0]);
    const uchar second = uchar(bytes[1]);
    if ((first == 0xFF && second == 0xFE) || (first == '<' && second == 0))
        return QStringConverter::Utf16LE;
    if ((first == 0xFE && second == 0xFF) || (first == 0 && second == '<'))
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

} // namespace

std::optional<QVariant> parsePropertyList(QByteArrayView bytes)
{
    if (bytes.isEmpty() || bytes.size() > maxPropertyListFileBytes)
        return std::nullopt;
    if (BinaryPlistReader::looksBinary(bytes)) {
        BinaryPlistReader reader(bytes);
        if (!reader.passes())
            return std::nullopt;
        return reader.decode();
    }
    return XmlPlistReader(bytes).read();
}

std::optional<QVariant> readPropertyList(const QString &path)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, maxPropertyListFileBytes);
    if (!bytes)
        return std::nullopt;
    return parsePropertyList(*bytes);
}

std::optional<QHash<QString, QString>> propertyListStrings(QByteArrayView bytes, const QStringList &keys)
{
    if (bytes.isEmpty() || bytes.size() > maxPropertyListFileBytes)
        return std::nullopt;
    if (BinaryPlistReader::looksBinary(bytes)) {
        BinaryPlistReader reader(bytes);
        if (!reader.passes())
            return std::nullopt;
        return reader.topLevelStrings(keys);
    }
    return XmlPlistReader(bytes).topLevelStrings(keys);
}

std::optional<QHash<QString, QString>> readPropertyListStrings(const QString &path, const QStringList &keys)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, maxPropertyListFileBytes);
    if (!bytes)
        return std::nullopt;
    return propertyListStrings(*bytes, keys);
}

QStringList salvageIdentifierStrings(QByteArrayView bytes, QLatin1StringView key)
{
    SalvagedStrings found;
    if (BinaryPlistReader::looksBinary(bytes)) {
        salvageFromBinary(found, bytes, key);
    } else if (const std::optional<QStringConverter::Encoding> encoding = utf16Encoding(bytes)) {
        QStringDecoder decoder(*encoding);
        // Decoding comes first because the search compares UTF-16 text; on the raw bytes, the zero
        // halves would hide every tag.
        salvageFromXml(found, QString(decoder(bytes)), key);
    } else {
        // Markup and identifiers are ASCII in UTF-8 and in every 8-bit encoding.
        salvageFromXml(found, QString::fromLatin1(bytes), key);
    }
    return found.take();
}

} // namespace kestrune::platform
