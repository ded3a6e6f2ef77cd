#pragma once

#include <optional>

#include <QByteArrayView>
#include <QHash>
#include <QString>

namespace kestrune {

// Reads a strings table in the classic format:
//     /* comment */  // comment
//     "key" = "value";
// UTF-8 (a UTF-8 or UTF-16 byte-order mark is honoured), escapes \" \\ \' \n \t \r \0 and \UXXXX.
// Anything else is malformed and gives nothing.
std::optional<QHash<QString, QString>> parseStringsTable(QByteArrayView bytes);

} // namespace kestrune
