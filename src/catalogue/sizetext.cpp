#include "catalogue/sizetext.h"

#include <array>

using namespace Qt::StringLiterals;

namespace kestrune {

namespace {

struct Unit
{
    const char16_t *symbol;
    quint64 bytes;
    int fractionDigits;
};

constexpr std::array<Unit, 6> units{{
    {u"KB", 1'000ULL, 0},
    {u"MB", 1'000'000ULL, 1},
    {u"GB", 1'000'000'000ULL, 2},
    {u"TB", 1'000'000'000'000ULL, 2},
    {u"PB", 1'000'000'000'000'000ULL, 2},
    {u"EB", 1'000'000'000'000'000'000ULL, 2},
}};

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
    if (magnitude < units.front().bytes) {
        const QString number = locale.toString(qulonglong(magnitude));
        return sign + number + (magnitude == 1 ? u" byte"_s : u" bytes"_s);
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
    const Unit &unit = units[index];
    return sign + numberText(scaled, unit.fractionDigits, locale) + u' ' + QString::fromUtf16(unit.symbol);
}

} // namespace kestrune
