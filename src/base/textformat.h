#pragma once

#include <initializer_list>
#include <variant>

#include <QString>

namespace kestrune {

struct FormatArgument
{
    FormatArgument(const QString &text) : value(text) { }
    FormatArgument(const char16_t *text) : value(QString::fromUtf16(text)) { }
    FormatArgument(int number) : value(qint64(number)) { }
    FormatArgument(qint64 number) : value(number) { }

    std::variant<QString, qint64> value;
};

// Fills a printf-style format from the text tables: %@ takes a text, %d (also %i, %ld, %lld, %u) a
// whole number, %% is a percent sign, and %1$@ / %2$d name their argument. A conversion without a
// matching argument is kept as written; a number given for %@ or a text for %d is inserted as is.
QString formatText(const QString &format, std::initializer_list<FormatArgument> arguments);

} // namespace kestrune
