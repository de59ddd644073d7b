#pragma once

namespace common {

// One visitor made of several lambdas, for std::visit.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};

// Spelt out for compilers without deduction from aggregate initialisation (clang 14).
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace common
