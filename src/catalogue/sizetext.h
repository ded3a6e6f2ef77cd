#pragma once

#include <QLocale>
#include <QString>

namespace kestrune {

// A byte count as a file size: decimal units (1 KB is 1,000 bytes), bytes below a kilobyte
// ("0 bytes", "1 byte"), whole kilobytes, one fraction digit for megabytes and two from gigabytes
// on, fractions that are zero left out, the number and the unit words written in `locale`'s
// language: 1,234,567 bytes is "1.2 MB" in English, "1,2 Mo" in French and "1,2 MB" in German.
QString sizeText(qint64 bytes, const QLocale &locale);

} // namespace kestrune
