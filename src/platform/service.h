/*
 * Gives a service class one shared instance that can be swapped for a while. One macro declares
 * the accessors inside the class, the other defines them beside the default implementation.
 * instance() returns the object in the override slot when there is one, and otherwise a default
 * built on first use. ServiceOverride fills that slot and puts the earlier pointer back when it
 * ends.
 */
#pragma once

#include <atomic>
#include <memory>

// A platform service has one process-wide instance, chosen before any background work starts and
// read-only afterwards. Tests replace it for a scope with ServiceOverride.
#define KESTRUNE_PLATFORM_SERVICE(Type)                                                                                \
public:                                                                                                                \
    virtual ~Type() = default;                                                                                         \
    static Type &instance();                                                                                           \
    static std::atomic<Type *> &overrideSlot();

// In the service's implementation file: the default instance for this platform.
#define KESTRUNE_PLATFORM_SERVICE_DEFAULT(Type, DefaultImplementation)                                                 \
    std::atomic<Type *> &Type::overrideSlot()                                                                          \
    {                                                                                                                  \
        static std::atomic<Type *> slot {nullptr};                                                                     \
        return slot;                                                                                                   \
    }                                                                                                                  \
    Type &Type::instance()                                                                                             \
    {                                                                                                                  \
        if (Type *replacement = overrideSlot().load(std::memory_order_acquire))                                        \
            return *replacement;                                                                                       \
        static DefaultImplementation defaultInstance;                                                                  \
        return defaultInstance;                                                                                        \
    }

namespace kestrune::platform {

// Overrides may be nested but must end in reverse order, since each restores the pointer it found.
// A reference taken from instance() earlier keeps naming the old object.
template<typename Service> class ServiceOverride final
{
public:
    // The caller keeps ownership, so the replacement must outlive this override.
    explicit ServiceOverride(Service &replacement)
        : m_previous(Service::overrideSlot().exchange(&replacement, std::memory_order_acq_rel))
    { }
    explicit ServiceOverride(std::unique_ptr<Service> replacement)
        : m_owned(std::move(replacement))
        , m_previous(Service::overrideSlot().exchange(m_owned.get(), std::memory_order_acq_rel))
    { }
    // The destructor body runs before the members are destroyed, so the slot has left an owned
    // replacement by the time that is deleted.
    ~ServiceOverride() { Service::overrideSlot().store(m_previous, std::memory_order_release); }

    // A copy would restore the same pointer a second time.
    ServiceOverride(const ServiceOverride &) = delete;
    ServiceOverride &operator=(const ServiceOverride &) = delete;

    // Reads the slot, not this object's own replacement: while a nested override is active, the
    // outer one returns the inner service.
    Service &service() const { return *Service::overrideSlot().load(); }

private:
    // Must stay declared before m_previous: members are initialized in this order, and the
    // initializer of m_previous reads m_owned.
    std::unique_ptr<Service> m_owned;
    Service *m_previous;
};

} // namespace kestrune::platform
