/*
 * Fills numbered and unnumbered conversions in one pass over the format. What cannot be filled is
 * copied unchanged, so a faulty text stays visible instead of failing. Inserted arguments are not
 * scanned again, so a percent sign inside one stays plain text.
 */
#include "base/textformat.h"

#include <vector>

namespace kestrune {

namespace {

QString argumentText(const FormatArgument &argument)
{
    if (const auto *text = std::get_if<QString>(&argument.value))
        return *text;
    return QString::number(std::get<qint64>(argument.value));
}

} // namespace

QString formatText(const QString &format, std::initializer_list<FormatArgument> arguments)
{
    const std::vector<FormatArgument> args(arguments);
    QString result;
    result.reserve(format.size());
    // Moved on only by unnumbered conversions: in %2$@ %@ the second one takes the first argument.
    qsizetype nextSequential = 0;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c != u'%') {
            result.append(c);
            ++i;
            continue;
        }
        const qsizetype start = i++;
        if (i < format.size() && format.at(i) == u'%') {
            result.append(u'%');
            ++i;
            continue;
        }
        // Optional position: digits followed by '$'.
        qsizetype position = -1;
        // Looks ahead without moving i, which changes only once a $ follows the digits. In %2$d
        // that gives position 1; in %5d the 5 is then taken as an unknown conversion, so the text
        // is kept as written.
        qsizetype j = i;
        qsizetype number = 0;
        while (j < format.size() && format.at(j).isDigit() && j - i < 3) {
            number = number * 10 + format.at(j).digitValue();
            ++j;
        }
        if (j > i && j < format.size() && format.at(j) == u'$') {
            position = number - 1;
            i = j + 1;
        }
        // Length modifiers for whole numbers.
        while (i < format.size() && (format.at(i) == u'l' || format.at(i) == u'q' || format.at(i) == u'h'))
            ++i;
        // The format ended inside a conversion, as in a lone % or %l; the rest is copied from its
        // percent sign.
        if (i >= format.size()) {
            result.append(QStringView(format).mid(start));
            break;
        }
        const QChar conversion = format.at(i++);
        const bool known = conversion == u'@' || conversion == u'd' || conversion == u'i' || conversion == u'u';
        if (!known) {
            result.append(QStringView(format).mid(start, i - start));
            continue;
        }
        const qsizetype index = position >= 0 ? position : nextSequential++;
        if (index < 0 || index >= qsizetype(args.size())) {
            result.append(QStringView(format).mid(start, i - start));
            continue;
        }
        result.append(argumentText(args[size_t(index)]));
    }
    return result;
}

} // namespace kestrune
