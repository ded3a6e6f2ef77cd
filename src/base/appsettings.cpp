#include "base/appsettings.h"

#include "platform/userdefaults.h"

namespace kestrune {

namespace {

// A stored flag as the platform's defaults read it: YES, true or 1 (in any case) is true; NO, false,
// 0, an absent key and any other text are false. A flag stored as a value rather than as text reads
// as the store reads it.
bool storedFlag(const platform::UserDefaults &defaults, const QString &key)
{
    const std::optional<QString> text = defaults.string(key);
    if (!text)
        return defaults.boolean(key);
    for (QStringView yes : {u"yes", u"true", u"1"}) {
        if (text->compare(yes, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

AppLanguage storedOrPreferredLanguage(const platform::UserDefaults &defaults)
{
    if (const auto stored = defaults.string(AppSettings::languageKey)) {
        if (const auto language = AppLanguage::fromRawValue(*stored))
            return *language;
    }
    return AppLanguage::systemPreferred();
}

} // namespace

AppSettings &AppSettings::shared()
{
    static AppSettings *settings = new AppSettings(platform::UserDefaults::instance());
    return *settings;
}

AppSettings::AppSettings(platform::UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_language(storedOrPreferredLanguage(defaults))
    , m_hasCompletedOnboarding(storedFlag(defaults, onboardingKey))
{ }

void AppSettings::setLanguage(AppLanguage language)
{
    const bool changed = !(language == m_language);
    m_language = language;
    m_defaults.setString(languageKey, language.rawValue());
    if (changed)
        Q_EMIT languageChanged();
}

void AppSettings::setHasCompletedOnboarding(bool completed)
{
    const bool changed = completed != m_hasCompletedOnboarding;
    m_hasCompletedOnboarding = completed;
    m_defaults.setBoolean(onboardingKey, completed);
    if (changed)
        Q_EMIT hasCompletedOnboardingChanged();
}

} // namespace kestrune
