#pragma once

#include <type_traits>
#include <utility>
#include <optional>
#include <variant>

#include "common/broken_assumption.h"

namespace common {

// The error side of a Result, kept apart so that Result<E, E> stays unambiguous.
template <class E>
struct Unexpected {
    E error;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
    return Unexpected<std::decay_t<E>>{std::forward<E>(error)};
}

// Success value or error value; close to std::expected so that it can be swapped for it later.
template <class T, class E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    template <class U = T>
        requires std::is_constructible_v<T, U&&> &&
                 (!std::is_same_v<std::remove_cvref_t<U>, Result>)
    Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    template <class G>
    Result(Unexpected<G> error) : state_(std::in_place_index<1>, std::move(error.error)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(checked_value()); }
    const T& value() const& { return std::get<0>(checked_value()); }
    T&& value() && { return std::move(std::get<0>(checked_value())); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { return std::get<1>(checked_error()); }
    const E& error() const& { return std::get<1>(checked_error()); }
    E&& error() && { return std::move(std::get<1>(checked_error())); }

    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
    }

private:
    std::variant<T, E>& checked_value() {
        assume(has_value(), "a result read as a success holds an error");
        return state_;
    }
    const std::variant<T, E>& checked_value() const {
        assume(has_value(), "a result read as a success holds an error");
        return state_;
    }
    std::variant<T, E>& checked_error() {
        assume(!has_value(), "a result read as an error holds a success");
        return state_;
    }
    const std::variant<T, E>& checked_error() const {
        assume(!has_value(), "a result read as an error holds a success");
        return state_;
    }

    std::variant<T, E> state_;
};

// A result that carries no value on success.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    template <class G>
    Result(Unexpected<G> error) : error_(std::in_place, std::move(error.error)) {}

    bool has_value() const { return !error_.has_value(); }
    explicit operator bool() const { return has_value(); }
    void value() const { assume(has_value(), "a result read as a success holds an error"); }

    E& error() & { return checked_error(); }
    const E& error() const& { return const_cast<Result*>(this)->checked_error(); }
    E&& error() && { return std::move(checked_error()); }

private:
    E& checked_error() {
        assume(!has_value(), "a result read as an error holds a success");
        return *error_;
    }

    std::optional<E> error_;
};

}  // namespace common
