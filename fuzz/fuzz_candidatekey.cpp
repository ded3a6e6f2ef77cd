// Every name in nine Library folders goes through candidateKey(), whose reading of ASCII names in
// place must agree with the naming rule as written: whatever the name, the two give the same key.

#include "fuzzsupport.h"

#include "orphans/candidatekey.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

// The rule on whole lower-cased copies, step by step.
std::optional<QString> candidateKeyAsWritten(const QString &name)
{
    const QString lower = name.toLower();
    QString key = name;
    for (const QString &suffix : OrphanFinder::strippedSuffixes()) {
        if (lower.endsWith(suffix)) {
            key = name.chopped(suffix.size());
            break;
        }
    }
    const QString lowerKey = key.toLower();
    QStringList families{u"com.apple."_s, u"group."_s, u"."_s};
    families += OrphanFinder::ignoredIdentifierPrefixes();
    for (const QString &family : std::as_const(families)) {
        if (lowerKey.startsWith(family))
            return std::nullopt;
    }
    const QStringList parts = key.split(u'.', Qt::KeepEmptyParts);
    if (parts.size() < 3)
        return std::nullopt;
    const QList<uint> first = parts.first().toUcs4();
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = fuzz::textOf(data, size);
    const std::optional<QString> key = OrphanFinder::candidateKey(name);
    fuzz::check(key == candidateKeyAsWritten(name), "candidateKey() differs from the rule as written");
    if (key)
        fuzz::check(name.startsWith(*key), "the key is not the beginning of the name");
    return 0;
}
