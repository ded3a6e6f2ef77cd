/*
 * Stores the settings through one QSettings object that lives as long as the service, and syncs
 * after each write instead of waiting for the event loop.
 */
#include "platform/userdefaults.h"

#include <QSettings>

using namespace Qt::StringLiterals;

namespace kestrune::platform {

namespace {

// An INI file under the XDG config folder ($XDG_CONFIG_HOME/kestrune/kestrune.ini).
class SettingsUserDefaults final : public UserDefaults
{
public:
    SettingsUserDefaults() : m_settings(QSettings::IniFormat, QSettings::UserScope, u"kestrune"_s, u"kestrune"_s) { }

    std::optional<QString> string(const QString &key) const override
    {
        const QVariant value = m_settings.value(key);
        // An INI value with an unquoted comma comes back as a string list, so it counts as absent.
        if (!value.isValid() || value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    }

    // Stored text converts too: "false", "0" and an empty value read as false, other text as true.
    bool boolean(const QString &key) const override { return m_settings.value(key, false).toBool(); }

    void setString(const QString &key, const QString &value) override
    {
        m_settings.setValue(key, value);
        m_settings.sync();
    }

    void setBoolean(const QString &key, bool value) override
    {
        m_settings.setValue(key, value);
        m_settings.sync();
    }

private:
    mutable QSettings m_settings;
};

} // namespace

KESTRUNE_PLATFORM_SERVICE_DEFAULT(UserDefaults, SettingsUserDefaults)

} // namespace kestrune::platform
