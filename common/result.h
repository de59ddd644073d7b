/*
 * A success-or-error type modelled on std::expected. Result<T, E> keeps one std::variant, with the
 * value at index 0 and the error at index 1; Result<void, E> keeps only an optional error, and an
 * empty one means success. The error side can only be built from an Unexpected wrapper, which
 * unexpected() makes. ResultOps adds and_then, transform and transform_error through the derived
 * class, and the detail helpers pass on the result's value category, so chaining on a temporary
 * moves its value or error. Reading the wrong side of a result calls assume and throws
 * BrokenAssumption, and RETURN_IF_ERROR passes an error on to the caller.
 */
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

// The type is decayed, so an lvalue std::string gives an Unexpected<std::string> holding a copy
// while an rvalue is moved in.
template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
    return Unexpected<std::decay_t<E>>{std::forward<E>(error)};
}

template <class T, class E>
class Result;

namespace detail {
// Lets and_then reject, at compile time, a function that returns a plain value.
template <class R>
struct IsResult : std::false_type {};
template <class T, class E>
struct IsResult<Result<T, E>> : std::true_type {};

// Calls f with the value of r (none for a void result), forwarding r's value category.
template <class F, class R>
decltype(auto) invoke_on_value(F&& f, R&& r) {
    if constexpr (std::is_void_v<typename std::remove_cvref_t<R>::value_type>) {
        return std::forward<F>(f)();
    } else {
        // For an rvalue result this goes through operator* &&, so f gets a T&& and can take the
        // value by move.
        return std::forward<F>(f)(*std::forward<R>(r));
    }
}

template <class F, class R>
using ValueCallResult = std::remove_cvref_t<decltype(invoke_on_value(std::declval<F>(), std::declval<R>()))>;

template <class Self, class F>
auto and_then(Self&& self, F&& f) {
    using Out = ValueCallResult<F, Self>;
    static_assert(IsResult<Out>::value, "and_then needs a function that returns a Result");
    static_assert(std::is_same_v<typename Out::error_type, typename std::remove_cvref_t<Self>::error_type>,
                  "and_then keeps the error type");
    // The error is forwarded too: chaining on a temporary moves it into the new Result, while
    // chaining on an lvalue copies it.
    if (!self.has_value()) return Out(unexpected(std::forward<Self>(self).error()));
    return invoke_on_value(std::forward<F>(f), std::forward<Self>(self));
}

template <class Self, class F>
auto transform(Self&& self, F&& f) {
    using U = ValueCallResult<F, Self>;
    using Out = Result<U, typename std::remove_cvref_t<Self>::error_type>;
    if (!self.has_value()) return Out(unexpected(std::forward<Self>(self).error()));
    // A function that returns void gives a default-built Result<void, E>, which is a success.
    if constexpr (std::is_void_v<U>) {
        invoke_on_value(std::forward<F>(f), std::forward<Self>(self));
        return Out();
    } else {
        return Out(invoke_on_value(std::forward<F>(f), std::forward<Self>(self)));
    }
}

// The new error type G is whatever f returns for the error, so a std::string error can become
// another type while the value passes through unchanged.
template <class Self, class F>
auto transform_error(Self&& self, F&& f) {
    using T = typename std::remove_cvref_t<Self>::value_type;
    using G = std::remove_cvref_t<std::invoke_result_t<F, decltype(std::forward<Self>(self).error())>>;
    using Out = Result<T, G>;
    if (self.has_value()) {
        if constexpr (std::is_void_v<T>) {
            return Out();
        } else {
            return Out(*std::forward<Self>(self));
        }
    }
    return Out(unexpected(std::forward<F>(f)(std::forward<Self>(self).error())));
}
}  // namespace detail

// The std::expected operations that chain results; both Result forms inherit them.
template <class Self>
class ResultOps {
public:
    // The function's Result of the value, or this error (std::expected::and_then).
    template <class F>
    auto and_then(F&& f) & { return detail::and_then(self(), std::forward<F>(f)); }
    template <class F>
    auto and_then(F&& f) const& { return detail::and_then(self(), std::forward<F>(f)); }
    template <class F>
    auto and_then(F&& f) && { return detail::and_then(std::move(self()), std::forward<F>(f)); }
    // The function's value of the value, or this error (std::expected::transform).
    template <class F>
    auto transform(F&& f) & { return detail::transform(self(), std::forward<F>(f)); }
    template <class F>
    auto transform(F&& f) const& { return detail::transform(self(), std::forward<F>(f)); }
    template <class F>
    auto transform(F&& f) && { return detail::transform(std::move(self()), std::forward<F>(f)); }
    // This value, or the function's error of the error (std::expected::transform_error).
    template <class F>
    auto transform_error(F&& f) & { return detail::transform_error(self(), std::forward<F>(f)); }
    template <class F>
    auto transform_error(F&& f) const& { return detail::transform_error(self(), std::forward<F>(f)); }
    template <class F>
    auto transform_error(F&& f) && { return detail::transform_error(std::move(self()), std::forward<F>(f)); }

private:
    // The downcast holds because Result<T, E> derives from ResultOps<Result<T, E>>.
    Self& self() { return static_cast<Self&>(*this); }
    const Self& self() const { return static_cast<const Self&>(*this); }
};

// Success value or error value; close to std::expected so that it can be swapped for it later.
template <class T, class E>
class [[nodiscard]] Result : public ResultOps<Result<T, E>> {
public:
    using value_type = T;
    using error_type = E;

    // Implicit, so `return value;` works in a function returning a Result. Excluding Result itself
    // lets copies and moves use the implicit copy and move constructors instead. For Result<E, E>
    // a bare E always becomes the value.
    template <class U = T>
        requires std::is_constructible_v<T, U&&> &&
                 (!std::is_same_v<std::remove_cvref_t<U>, Result>)
    Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    // Any G from which E can be built is accepted, so unexpected("text") can fill a Result whose
    // error type is std::string.
    template <class G>
    Result(Unexpected<G> error) : state_(std::in_place_index<1>, std::move(error.error)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(checked_value()); }
    const T& value() const& { return std::get<0>(checked_value()); }
    // Moves the value out; the result still reports has_value() and holds the moved-from value.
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
        // Copies the value on success; otherwise converts the fallback to T.
        return has_value() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
    }

private:
    // Throws BrokenAssumption when the result holds an error, so value(), operator* and operator->
    // never reach a std::get that would throw bad_variant_access.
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
class [[nodiscard]] Result<void, E> : public ResultOps<Result<void, E>> {
public:
    using value_type = void;
    using error_type = E;

    // A default-built void result is a success.
    Result() = default;
    template <class G>
    Result(Unexpected<G> error) : error_(std::in_place, std::move(error.error)) {}

    bool has_value() const { return !error_.has_value(); }
    explicit operator bool() const { return has_value(); }
    // Returns nothing; it only checks that the result is a success.
    void value() const { assume(has_value(), "a result read as a success holds an error"); }

    E& error() & { return checked_error(); }
    // The const_cast only reaches the shared check, and the error is returned as a const
    // reference.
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

// Returns the error of the Result variable `result` from the enclosing function, which returns a
// Result with the same error type (or one constructible from it).
#define RETURN_IF_ERROR(result)                                                 \
    do {                                                                        \
        if (!(result)) return ::common::unexpected(std::move(result).error()); \
    } while (false)
