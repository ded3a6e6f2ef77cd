#include "orphans/candidatekey.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace kestrune::OrphanFinder {

namespace {

const QStringList &neverReportedFamilies()
{
    static const QStringList families {u"com.apple."_s, u"group."_s, u"."_s};
    return families;
}

// Every name of ~/Library goes through candidateKey(), so the common case of a name in ASCII is
// read in place; only other names pay for lower-casing a copy.
bool isAscii(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// `text` is ASCII; `lowered` is lower case.
bool equalsLowered(QStringView text, QStringView lowered)
{
    if (text.size() != lowered.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (asciiLower(text[i].unicode()) != lowered[i].unicode())
            return false;
    }
    return true;
}

// Whether the lower-case form of `name` ends with `suffix` (lower case, ASCII).
bool endsWithLowered(QStringView name, const QString &suffix)
{
    if (name.size() < suffix.size())
        return false;
    const QStringView tail = name.last(suffix.size());
    if (isAscii(tail))
        return equalsLowered(tail, suffix);
    return tail.toString().toLower() == suffix;
}

// Whether the lower-case form of `key` begins with any of `prefixes` (lower case, ASCII).
bool startsWithAnyLowered(QStringView key, const QStringList &prefixes)
{
    const auto firstOther = std::find_if(key.cbegin(), key.cend(), [](QChar c) { return c.unicode() >= 0x80; });
    const qsizetype asciiLength = firstOther - key.cbegin();
    std::optional<QString> lowered;
    for (const QString &prefix : prefixes) {
        if (prefix.size() <= asciiLength) {
            if (equalsLowered(key.first(prefix.size()), prefix))
                return true;
            continue;
        }
        if (!lowered)
            lowered = key.toString().toLower();
        if (lowered->startsWith(prefix))
            return true;
    }
    return false;
}

// The character at `i` and how many UTF-16 units it takes (a lone surrogate counts as itself).
std::pair<char32_t, qsizetype> codePointAt(QStringView text, qsizetype i)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text[i + 1]), 2};
    return {char32_t(c.unicode()), 1};
}

bool isLetter(char32_t c)
{
    if (c < 0x80)
        return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    return QChar::isLetter(c);
}

bool isIdentifierCharacter(char32_t c)
{
    if (c < 0x80)
        return isLetter(c) || (c >= U'0' && c <= U'9') || c == U'-' || c == U'_';
    return QChar::isLetterOrNumber(c);
}

// At least three parts parted by "."; the first of 2 to 4 letters (counted by character, so that a
// letter outside the Basic Multilingual Plane is one), every other one not empty and made of
// letters, numbers, "-" and "_".
bool hasIdentifierShape(QStringView key)
{
    int parts = 1;
    qsizetype partLength = 0; // in characters
    for (qsizetype i = 0; i < key.size();) {
        const auto [c, units] = codePointAt(key, i);
        i += units;
        if (c == U'.') {
            if (parts == 1 ? (partLength < 2 || partLength > 4) : partLength == 0)
                return false;
            ++parts;
            partLength = 0;
            continue;
        }
        if (parts == 1 ? !isLetter(c) : !isIdentifierCharacter(c))
            return false;
        ++partLength;
    }
    return parts >= 3 && partLength > 0;
}

} // namespace

const QStringList &strippedSuffixes()
{
    static const QStringList suffixes {u".plist"_s, u".savedstate"_s, u".binarycookies"_s, u".lockfile"_s};
    return suffixes;
}

const QStringList &ignoredIdentifierPrefixes()
{
    static const QStringList prefixes {
        u"org.sparkle-project."_s, // the update framework apps embed: its installer, its Autoupdate
        u"org.cups."_s,
        u"net.java."_s, // OpenJDK: the java command's own state is "net.java.openjdk.cmd"
        u"org.openjdk."_s, // OpenJDK under the project's own domain
        u"org.python."_s,
        u"com.bugsnag."_s,
        u"com.segment."_s,
        u"com.telemetrydeck."_s,
        u"com.plausiblelabs."_s,
        u"org.andymatuschak."_s, // the update framework's first author; its 1.x components carry it
        u"io.sentry."_s,
        u"com.crashlytics."_s,
        u"io.fabric."_s,
        u"com.mixpanel."_s,
        u"com.amplitude."_s,
        u"com.google.keystone"_s,
        u"com.microsoft.autoupdate"_s,
        u"org.openemu."_s,
    };
    return prefixes;
}

std::optional<QString> candidateKey(const QString &name)
{
    QStringView key = name;
    for (const QString &suffix : strippedSuffixes()) {
        if (endsWithLowered(name, suffix)) {
            key.chop(suffix.size());
            break;
        }
    }
    if (startsWithAnyLowered(key, neverReportedFamilies()) || startsWithAnyLowered(key, ignoredIdentifierPrefixes()))
        return std::nullopt;
    if (!hasIdentifierShape(key))
        return std::nullopt;
    return key.toString();
}

} // namespace kestrune::OrphanFinder
