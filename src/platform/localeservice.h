#pragma once

#include "platform/service.h"

#include <QCollator>
#include <QLocale>
#include <QStringList>

namespace kestrune::platform {

// The system's language preferences, its locale for numbers, and localised string comparison.
class LocaleService
{
    KESTRUNE_PLATFORM_SERVICE(LocaleService)

public:
    // In the system's own order, entries such as "en-US", "de-CH", "zh-Hans-CN".
    virtual QStringList preferredLanguages() const = 0;
    virtual QLocale locale() const = 0;

    // A case-insensitive collator for the system locale. Under the "C" locale a byte-wise compare
    // would put "Ärger" after "Zebra", so English rules are used there instead.
    QCollator caseInsensitiveCollator() const;
};

class FixedLocaleService final : public LocaleService
{
public:
    FixedLocaleService(QStringList preferredLanguages, QLocale locale)
        : m_languages(std::move(preferredLanguages)), m_locale(std::move(locale))
    { }
    QStringList preferredLanguages() const override { return m_languages; }
    QLocale locale() const override { return m_locale; }

private:
    QStringList m_languages;
    QLocale m_locale;
};

} // namespace kestrune::platform
