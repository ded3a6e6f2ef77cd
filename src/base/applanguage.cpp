/*
 * Gives each interface language its code, native name and flag, and chooses one from the system's
 * preferences. The codes are written only in rawValue(): fromRawValue() compares against it for
 * each entry of allCases(), and systemPreferred() relies on that search, so a language left out of
 * allCases() is never recognised.
 */
#include "base/applanguage.h"

#include "platform/localeservice.h"

using namespace Qt::StringLiterals;

namespace kestrune {

std::optional<AppLanguage> AppLanguage::fromRawValue(QStringView rawValue)
{
    for (AppLanguage language : allCases()) {
        if (language.rawValue() == rawValue)
            return language;
    }
    return std::nullopt;
}

const std::array<AppLanguage, 5> &AppLanguage::allCases()
{
    static constexpr std::array<AppLanguage, 5> cases {italian, english, french, german, spanish};
    return cases;
}

AppLanguage AppLanguage::systemPreferred()
{
    return systemPreferred(platform::LocaleService::instance().preferredLanguages());
}

AppLanguage AppLanguage::systemPreferred(const QStringList &preferredLanguages)
{
    for (const QString &entry : preferredLanguages) {
        // Only the first two characters count: "de-AT" becomes "de" and gives German, while
        // "pt-BR" becomes "pt", matches nothing and leaves the choice to the next entry.
        if (const auto language = fromRawValue(QStringView(entry).left(2)))
            return *language;
    }
    return english;
}

QString AppLanguage::rawValue() const
{
    switch (m_case) {
    case italian:
        return u"it"_s;
    case english:
        return u"en"_s;
    case french:
        return u"fr"_s;
    case german:
        return u"de"_s;
    case spanish:
        return u"es"_s;
    }
    // Reached only by a value outside the enumeration, such as one made by a cast.
    return u"en"_s;
}

QString AppLanguage::nativeName() const
{
    switch (m_case) {
    case italian:
        return u"Italiano"_s;
    case english:
        return u"English"_s;
    case french:
        return u"Fran\u00E7ais"_s;
    case german:
        return u"Deutsch"_s;
    case spanish:
        return u"Espa\u00F1ol"_s;
    }
    return u"English"_s;
}

QString AppLanguage::flag() const
{
    switch (m_case) {
    case italian:
        return u"\U0001F1EE\U0001F1F9"_s;
    case english:
        return u"\U0001F1EC\U0001F1E7"_s;
    case french:
        return u"\U0001F1EB\U0001F1F7"_s;
    case german:
        return u"\U0001F1E9\U0001F1EA"_s;
    case spanish:
        return u"\U0001F1EA\U0001F1F8"_s;
    }
    return QString();
}

} // namespace kestrune
