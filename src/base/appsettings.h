#pragma once

#include "base/applanguage.h"

#include <QObject>

namespace kestrune {

namespace platform {
class UserDefaults;
}

// The program's two persisted settings. Observers hear of a field only when its value changes;
// every assignment is written to the user defaults at once.
class AppSettings final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding WRITE setHasCompletedOnboarding NOTIFY
                   hasCompletedOnboardingChanged)

public:
    static inline const QString languageKey = QStringLiteral("app.velmora.kestrune.language");
    static inline const QString onboardingKey = QStringLiteral("app.velmora.kestrune.hasCompletedOnboarding");

    // The single settings object, loaded on first use.
    static AppSettings &shared();

    // Loads from `defaults`; loading notifies nobody and writes nothing.
    explicit AppSettings(platform::UserDefaults &defaults, QObject *parent = nullptr);

    AppLanguage language() const { return m_language; }
    void setLanguage(AppLanguage language);

    bool hasCompletedOnboarding() const { return m_hasCompletedOnboarding; }
    void setHasCompletedOnboarding(bool completed);

Q_SIGNALS:
    void languageChanged();
    void hasCompletedOnboardingChanged();

private:
    platform::UserDefaults &m_defaults;
    AppLanguage m_language;
    bool m_hasCompletedOnboarding;
};

} // namespace kestrune
