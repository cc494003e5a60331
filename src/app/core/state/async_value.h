#pragma once

#include <exception>
#include <utility>
#include <variant>

#include <QString>

// The failure side of an AsyncValue: the text form of the failure, the failure itself when
// one was thrown, and where it came from when that is known.
struct AsyncError {
    QString message;
    std::exception_ptr exception;
    QString stackTrace;

    // The same failure, not merely the same text: a second failure of a retry is news.
    friend bool operator==(const AsyncError&, const AsyncError&) = default;
};

// A value that is loading, has data, or failed.
template <typename T> class AsyncValue final {
public:
    static AsyncValue loading() { return AsyncValue(std::monostate{}); }
    static AsyncValue data(T value) { return AsyncValue(std::move(value)); }
    static AsyncValue error(AsyncError error) { return AsyncValue(std::move(error)); }

    bool isLoading() const { return std::holds_alternative<std::monostate>(m_value); }
    bool hasData() const { return std::holds_alternative<T>(m_value); }
    bool hasError() const { return std::holds_alternative<AsyncError>(m_value); }

    // nullptr unless the value is in that state.
    const T* value() const { return std::get_if<T>(&m_value); }
    const AsyncError* error() const { return std::get_if<AsyncError>(&m_value); }

    friend bool operator==(const AsyncValue&, const AsyncValue&) = default;

private:
    template <typename V>
    explicit AsyncValue(V&& v)
        : m_value(std::forward<V>(v)) {}

    std::variant<std::monostate, T, AsyncError> m_value;
};
