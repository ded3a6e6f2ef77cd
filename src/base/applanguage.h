#pragma once

#include <array>
#include <optional>

#include <QHashFunctions>
#include <QString>

namespace kestrune {

// The five interface languages, in the order of the language menu.
class AppLanguage final
{
public:
    enum Case { italian, english, french, german, spanish };

    constexpr AppLanguage(Case value) : m_case(value) { }

    // Exact, case-sensitive match of the two-letter codes.
    static std::optional<AppLanguage> fromRawValue(QStringView rawValue);
    static const std::array<AppLanguage, 5> &allCases();
    // The language to use when none is stored: the first preferred system language that is one of ours.
    static AppLanguage systemPreferred();
    static AppLanguage systemPreferred(const QStringList &preferredLanguages);

    constexpr Case value() const { return m_case; }
    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString nativeName() const;
    QString flag() const;

    friend constexpr bool operator==(AppLanguage a, AppLanguage b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

inline size_t qHash(AppLanguage language, size_t seed = 0)
{
    return ::qHash(int(language.value()), seed);
}

} // namespace kestrune
