// The .lproj strings tables are read at start-up and on every change of language: whatever their
// bytes, the parser ends without a crash, and a table it reads, written out again with escapes,
// reads back to the same table.

#include "fuzzsupport.h"

#include "base/stringstable.h"

#include <QHash>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// Printable ASCII as it is, everything else as an escape of its UTF-16 code unit, so that even lone
// surrogates survive the trip.
QString quoted(const QString &text)
{
    QString result = u"\""_s;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'"' || unit == u'\\') {
            result += u'\\';
            result += c;
        } else if (unit == u'\n') {
            result += u"\\n"_s;
        } else if (unit >= 0x20 && unit < 0x7F) {
            result += c;
        } else {
            result += u"\\U%1"_s.arg(uint(unit), 4, 16, QChar(u'0'));
        }
    }
    return result + u'"';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QHash<QString, QString>> table = parseStringsTable(fuzz::bytesOf(data, size));
    if (!table)
        return 0;
    QString written = u"/* written again */\n"_s;
    for (auto it = table->cbegin(); it != table->cend(); ++it)
        written += quoted(it.key()) + u" = "_s + quoted(it.value()) + u";\n"_s;
    const std::optional<QHash<QString, QString>> again = parseStringsTable(written.toUtf8());
    fuzz::check(again.has_value(), "a table written out again does not read back");
    fuzz::check(*again == *table, "a table written out again reads back differently");
    return 0;
}
