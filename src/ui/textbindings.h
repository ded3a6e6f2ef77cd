#pragma once

#include <functional>
#include <vector>

namespace kestrune {

// The texts of a widget, each set from its text keys; applied once when bound and again on every
// language change, so that an open window follows the interface language at once.
class TextBindings final
{
public:
    void add(std::function<void()> update)
    {
        update();
        m_updates.push_back(std::move(update));
    }

    void apply() const
    {
        for (const auto &update : m_updates)
            update();
    }

private:
    std::vector<std::function<void()>> m_updates;
};

// Delivers a language change to every open window (and through them to every widget) at once.
void installLanguageChangeBroadcast();

} // namespace kestrune
