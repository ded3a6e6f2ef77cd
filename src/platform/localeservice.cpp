/*
 * Provides a locale service that asks QLocale::system() on each call, and builds the collator from
 * whatever locale() the concrete service returns.
 */
#include "platform/localeservice.h"

namespace kestrune::platform {

namespace {

class SystemLocaleService final : public LocaleService
{
public:
    QStringList preferredLanguages() const override { return QLocale::system().uiLanguages(); }
    QLocale locale() const override { return QLocale::system(); }
};

} // namespace

KESTRUNE_PLATFORM_SERVICE_DEFAULT(LocaleService, SystemLocaleService)

QCollator LocaleService::caseInsensitiveCollator() const
{
    QLocale collationLocale = locale();
    if (collationLocale.language() == QLocale::C)
        collationLocale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(collationLocale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare as plain characters, so "item10" sorts before "item2".
    collator.setNumericMode(false);
    collator.setIgnorePunctuation(false);
    return collator;
}

} // namespace kestrune::platform
