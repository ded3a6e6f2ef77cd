#pragma once

#include <exception>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace kestrune::test {

// Runs a task to its end on a nested event loop. Our code does not throw, but a throwing task
// would make QCoro::waitFor() hang, so an exception is carried out and rethrown here instead.
template<typename T> T await(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([](QCoro::Task<T> inner, std::exception_ptr &error) -> QCoro::Task<> {
            try {
                co_await std::move(inner);
            } catch (...) {
                error = std::current_exception();
            }
        }(std::move(task), failure));
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        QCoro::waitFor([](QCoro::Task<T> inner, std::optional<T> &out, std::exception_ptr &error) -> QCoro::Task<> {
            try {
                T value = co_await std::move(inner);
                out.emplace(std::move(value));
            } catch (...) {
                error = std::current_exception();
            }
        }(std::move(task), result, failure));
        if (failure)
            std::rethrow_exception(failure);
        if (!result)
            throw std::logic_error("task finished without a result");
        return std::move(*result);
    }
}

} // namespace kestrune::test
