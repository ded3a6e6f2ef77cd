/*
 * Turns the bytes of a strings table into a hash in two steps: decode the whole text, then walk it
 * once with a hand-written parser. The parser has one cursor, which its helpers move past whatever
 * they accept, so each step relies on where the one before stopped. A failure is passed up as an
 * empty optional and the entries read so far are dropped; a table with no entries is still a
 * success.
 */
#include "base/stringstable.h"

#include <QStringDecoder>

namespace kestrune {

namespace {

std::optional<QString> decodeText(QByteArrayView bytes)
{
    // The mark is cut off after choosing the encoding so that it cannot become part of the first
    // key; without a mark the bytes are taken as UTF-8.
    QStringDecoder::Encoding encoding = QStringDecoder::Utf8;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes = bytes.sliced(3);
    } else if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringDecoder::Utf16LE;
        bytes = bytes.sliced(2);
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding = QStringDecoder::Utf16BE;
        bytes = bytes.sliced(2);
    }
    // Stateless, because the whole text comes at once: a character cut off at the end counts as an
    // error instead of waiting for more bytes.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // Asked only now, since the decoding runs when the result is converted to QString above.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

class Parser
{
public:
    explicit Parser(const QString &text) : m_text(text) { }

    std::optional<QHash<QString, QString>> parse()
    {
        QHash<QString, QString> table;
        while (true) {
            if (!skipSpaceAndComments())
                return std::nullopt;
            // The text may end only between entries. Anywhere later peek() gives a null character,
            // which is neither ; nor =, so an unfinished entry fails.
            if (atEnd())
                return table;
            auto key = token();
            if (!key || !skipSpaceAndComments())
                return std::nullopt;
            if (peek() == u';') {
                // "key"; is shorthand for a value equal to its key
                ++m_pos;
                table.insert(*key, *key);
                continue;
            }
            if (peek() != u'=')
                return std::nullopt;
            ++m_pos;
            if (!skipSpaceAndComments())
                return std::nullopt;
            auto value = token();
            if (!value || !skipSpaceAndComments() || peek() != u';')
                return std::nullopt;
            ++m_pos;
            // A repeated key replaces the earlier entry, so the last one wins.
            table.insert(*key, *value);
        }
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }

    // False on an unterminated block comment.
    bool skipSpaceAndComments()
    {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace()) {
                ++m_pos;
            } else if (c == u'/' && m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == u'*') {
                // The search starts behind the opening mark, so that its star cannot also serve as
                // the start of the closing one.
                const qsizetype end = m_text.indexOf(u"*/", m_pos + 2);
                if (end < 0)
                    return false;
                m_pos = end + 2;
            } else if (c == u'/' && m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == u'/') {
                const qsizetype end = m_text.indexOf(u'\n', m_pos + 2);
                m_pos = end < 0 ? m_text.size() : end + 1;
            } else {
                return true;
            }
        }
        return true;
    }

    static int hexValue(QChar c)
    {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return u - u'0';
        if (u >= u'a' && u <= u'f')
            return u - u'a' + 10;
        if (u >= u'A' && u <= u'F')
            return u - u'A' + 10;
        return -1;
    }

    // The slash belongs to bare words, so a comment behind one needs a space before it, or it is
    // read as part of the word.
    static bool isBareTokenCharacter(QChar c)
    {
        return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'-' || c == u':' || c == u'$' || c == u'/';
    }

    std::optional<QString> token()
    {
        if (peek() == u'"')
            return quoted();
        const qsizetype start = m_pos;
        while (!atEnd() && isBareTokenCharacter(peek()))
            ++m_pos;
        if (m_pos == start)
            return std::nullopt;
        return m_text.mid(start, m_pos - start);
    }

    std::optional<QString> quoted()
    {
        ++m_pos; // opening quote
        QString result;
        while (!atEnd()) {
            const QChar c = m_text.at(m_pos++);
            if (c == u'"')
                return result;
            if (c != u'\\') {
                result.append(c);
                continue;
            }
            if (atEnd())
                return std::nullopt;
            const QChar escaped = m_text.at(m_pos++);
            switch (escaped.unicode()) {
            case u'"':
            case u'\\':
            case u'\'':
                result.append(escaped);
                break;
            case u'n':
                result.append(u'\n');
                break;
            case u't':
                result.append(u'\t');
                break;
            case u'r':
                result.append(u'\r');
                break;
            case u'0':
                result.append(QChar(u'\0'));
                break;
            case u'U':
            case u'u': {
                // Exactly four hex digits must follow. They make one UTF-16 unit: 00E9 gives 14,
                // then 14 * 16 + 9 = 233. A character beyond U+FFFF takes two escapes, one for
                // each surrogate.
                if (m_pos + 4 > m_text.size())
                    return std::nullopt;
                char16_t code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexValue(m_text.at(m_pos++));
                    if (digit < 0)
                        return std::nullopt;
                    code = char16_t(code * 16 + digit);
                }
                result.append(QChar(char16_t(code)));
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt; // unterminated
    }

    // Only a reference: the text must outlive the parser.
    const QString &m_text;
    qsizetype m_pos = 0;
};

} // namespace

std::optional<QHash<QString, QString>> parseStringsTable(QByteArrayView bytes)
{
    const auto text = decodeText(bytes);
    if (!text)
        return std::nullopt;
    return Parser(*text).parse();
}

} // namespace kestrune
