/*
 * Turns a name into a candidate key in separate steps: cut one suffix, refuse reserved families,
 * then demand at least three well-formed parts between dots. The suffixes and some of the prefixes
 * come from OrphanFinder, so the steps are independent of it but those lists are not.
 */
#include "support/candidatekeyaswritten.h"

#include "orphans/candidatekey.h"

#include <algorithm>

#include <QStringList>

using namespace Qt::StringLiterals;

namespace kestrune::test {

std::optional<QString> candidateKeyAsWritten(const QString &name)
{
    const QString lower = name.toLower();
    QString key = name;
    // Only the first match is cut, so the list's order matters where one suffix ends another.
    for (const QString &suffix : OrphanFinder::strippedSuffixes()) {
        if (lower.endsWith(suffix)) {
            key = name.chopped(suffix.size());
            break;
        }
    }
    const QString lowerKey = key.toLower();
    QStringList families {u"com.apple."_s, u"group."_s, u"."_s};
    families += OrphanFinder::ignoredIdentifierPrefixes();
    for (const QString &family : std::as_const(families)) {
        if (lowerKey.startsWith(family))
            return std::nullopt;
    }
    const QStringList parts = key.split(u'.', Qt::KeepEmptyParts);
    if (parts.size() < 3)
        return std::nullopt;
    const QList<uint> first = parts.first().toUcs4();
    // Counted in code points: a letter outside the BMP is one character here but two in a QString.
    if (first.size() < 2 || first.size() > 4
        || !std::all_of(first.cbegin(), first.cend(), [](uint c) { return QChar::isLetter(char32_t(c)); }))
        return std::nullopt;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QList<uint> characters = parts.at(i).toUcs4();
        if (characters.isEmpty())
            return std::nullopt;
        for (uint c : characters) {
            if (!QChar::isLetterOrNumber(char32_t(c)) && c != u'-' && c != u'_')
                return std::nullopt;
        }
    }
    return key;
}

} // namespace kestrune::test
