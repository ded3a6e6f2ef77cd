#pragma once

#include "platform/applicationlookup.h"
#include "platform/pools.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <QSemaphore>
#include <QSet>
#include <QStringList>

namespace kestrune::test {

// A workspace that knows a fixed set of identifiers, answers at once, after a delay, or not at all
// until released. Workers of the lookup pool call it, so what it records is guarded.
class StubLookup final : public platform::ApplicationLookup
{
public:
    explicit StubLookup(QSet<QString> known = {}) : m_known(std::move(known)) { }

    // Releases any lookup still hanging, so that no worker outlives the stub.
    ~StubLookup() override { release(); }

    void setHanging(bool hanging) { m_hanging = hanging; }
    // Only the questions about this identifier hang.
    void setHangingFor(const QString &identifier)
    {
        std::lock_guard lock(m_mutex);
        m_hangingFor = identifier;
    }
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }

    std::optional<QString> urlForApplication(const QString &bundleIdentifier) override
    {
        bool hangsHere = false;
        {
            std::lock_guard lock(m_mutex);
            m_asked.append(bundleIdentifier);
            hangsHere = !m_hangingFor.isEmpty() && m_hangingFor == bundleIdentifier;
        }
        if (hangsHere) {
            m_released.acquire();
            m_released.release();
        }
        if (m_hanging) {
            m_hung.acquire();
            m_hung.release();
        }
        if (m_delay.count() > 0)
            std::this_thread::sleep_for(m_delay);
        if (!m_known.contains(bundleIdentifier.toLower()))
            return std::nullopt;
        return QStringLiteral("/Applications/Found.app");
    }

    QStringList asked() const
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

    void release()
    {
        if (m_hanging.exchange(false))
            m_hung.release();
        if (!m_releasedOnce.exchange(true))
            m_released.release();
        platform::lookupPool().waitForDone();
    }

private:
    QSet<QString> m_known;
    std::atomic<bool> m_hanging {false};
    std::chrono::milliseconds m_delay {0};
    QSemaphore m_hung;
    QSemaphore m_released;
    std::atomic<bool> m_releasedOnce {false};
    QString m_hangingFor;
    mutable std::mutex m_mutex;
    QStringList m_asked;
};

} // namespace kestrune::test
