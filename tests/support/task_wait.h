#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

// QCoro::waitFor never returns when the task throws (the failure is lost inside its helper and
// the nested loop keeps running). This wait runs the task to its end and rethrows its failure.
namespace TaskWait {

namespace detail {

template <typename T> struct Outcome {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
};

// Never throws; outcome lives in waitFor's frame, which outlasts this coroutine.
template <typename T> QCoro::Task<void> settle(QCoro::Task<T> task, Outcome<T>* outcome) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value = co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
}

} // namespace detail

template <typename T> T waitFor(QCoro::Task<T> task) {
    detail::Outcome<T> outcome;
    QCoro::waitFor(detail::settle(std::move(task), &outcome));
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

} // namespace TaskWait
