#pragma once

namespace common {

// One visitor made of several lambdas, for std::visit.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};

}  // namespace common
