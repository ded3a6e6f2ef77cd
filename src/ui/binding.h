#pragma once

#include <functional>

namespace kestrune {

// A value owned elsewhere that a view may read and write: the owner keeps the value, the view
// calls `get` whenever it needs it and `set` when the user changes it.
template<typename T> struct Binding
{
    std::function<T()> get;
    std::function<void(const T &)> set;
};

} // namespace kestrune
