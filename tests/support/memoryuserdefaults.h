/*
 * Keeps settings in one hash of QVariants behind the UserDefaults interface. The two setters count
 * each call, even one that stores the same value again; store() does not, so a test can prepare
 * values of any type first.
 */
#pragma once

#include "platform/userdefaults.h"

#include <QHash>
#include <QVariant>

namespace kestrune::test {

// User defaults kept in memory, counting the writes.
class MemoryUserDefaults final : public platform::UserDefaults
{
public:
    std::optional<QString> string(const QString &key) const override
    {
        // A missing key gives an invalid QVariant, so it ends as nothing, just like a value of
        // another type. boolean() converts instead.
        const QVariant value = m_values.value(key);
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    }
    bool boolean(const QString &key) const override { return m_values.value(key, false).toBool(); }
    void setString(const QString &key, const QString &value) override
    {
        m_values.insert(key, value);
        ++writes;
    }
    void setBoolean(const QString &key, bool value) override
    {
        m_values.insert(key, value);
        ++writes;
    }

    bool contains(const QString &key) const { return m_values.contains(key); }
    QVariant value(const QString &key) const { return m_values.value(key); }
    void store(const QString &key, const QVariant &value) { m_values.insert(key, value); }

    int writes = 0;

private:
    QHash<QString, QVariant> m_values;
};

} // namespace kestrune::test
