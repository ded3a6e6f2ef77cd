#include "catalogue/sizetext.h"

#include <array>

namespace kestrune {

namespace {

struct Unit
{
    quint64 bytes;
    int fractionDigits;
};

constexpr std::array<Unit, 6> units {{
    {1'000ULL, 0},
    {1'000'000ULL, 1},
    {1'000'000'000ULL, 2},
    {1'000'000'000'000ULL, 2},
    {1'000'000'000'000'000ULL, 2},
    {1'000'000'000'000'000'000ULL, 2},
}};

// How a language writes the units, as the platform's formatter does: the word for bytes after one
// and after any other count, and the symbols from kilobytes up.
struct UnitWords
{
    QLocale::Language language;
    const char16_t *byte;
    const char16_t *bytes;
    bool zeroTakesSingular; // French counts "0 octet" like "1 octet"
    std::array<const char16_t *, units.size()> symbols;
};

constexpr UnitWords englishWords {
    QLocale::English, u"byte", u"bytes", false, {u"KB", u"MB", u"GB", u"TB", u"PB", u"EB"}};

constexpr std::array<UnitWords, 4> otherWords {{
    {QLocale::French, u"octet", u"octets", true, {u"Ko", u"Mo", u"Go", u"To", u"Po", u"Eo"}},
    {QLocale::German, u"Byte", u"Byte", false, {u"KB", u"MB", u"GB", u"TB", u"PB", u"EB"}},
    {QLocale::Italian, u"byte", u"byte", false, {u"KB", u"MB", u"GB", u"TB", u"PB", u"EB"}},
    {QLocale::Spanish, u"byte", u"bytes", false, {u"KB", u"MB", u"GB", u"TB", u"PB", u"EB"}},
}};

// Languages without their own words here write the English ones with their own digits.
const UnitWords &unitWords(const QLocale &locale)
{
    for (const UnitWords &words : otherWords) {
        if (words.language == locale.language())
            return words;
    }
    return englishWords;
}

quint64 powerOfTen(int exponent)
{
    quint64 value = 1;
    for (int i = 0; i < exponent; ++i)
        value *= 10;
    return value;
}

// The count in the unit, rounded half up to the unit's digits: the value times 10^digits.
quint64 scaledCount(quint64 bytes, const Unit &unit)
{
    const quint64 step = unit.bytes / powerOfTen(unit.fractionDigits);
    return bytes / step + (bytes % step >= (step + 1) / 2 ? 1 : 0);
}

QString numberText(quint64 scaled, int fractionDigits, const QLocale &locale)
{
    // Drop fraction digits that are zero, so that 2.00 GB reads "2 GB" and 1.50 GB "1.5 GB".
    while (fractionDigits > 0 && scaled % 10 == 0) {
        scaled /= 10;
        --fractionDigits;
    }
    if (fractionDigits == 0)
        return locale.toString(qulonglong(scaled));
    return locale.toString(double(scaled) / double(powerOfTen(fractionDigits)), 'f', fractionDigits);
}

} // namespace

QString sizeText(qint64 bytes, const QLocale &locale)
{
    const bool negative = bytes < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(bytes) : quint64(bytes);
    const QString sign = negative ? locale.negativeSign() : QString();
    const UnitWords &words = unitWords(locale);
    if (magnitude < units.front().bytes) {
        const bool singular = magnitude == 1 || (magnitude == 0 && words.zeroTakesSingular);
        const QString number = locale.toString(qulonglong(magnitude));
        return sign + number + u' ' + QString::fromUtf16(singular ? words.byte : words.bytes);
    }
    // Pick the unit, moving up when rounding reaches a thousand of it (999,999 bytes is "1 MB").
    size_t index = 0;
    while (index + 1 < units.size() && magnitude >= units[index + 1].bytes)
        ++index;
    quint64 scaled = scaledCount(magnitude, units[index]);
    if (index + 1 < units.size() && scaled >= 1000 * powerOfTen(units[index].fractionDigits)) {
        ++index;
        scaled = scaledCount(magnitude, units[index]);
    }
    return sign + numberText(scaled, units[index].fractionDigits, locale) + u' '
        + QString::fromUtf16(words.symbols[index]);
}

} // namespace kestrune
