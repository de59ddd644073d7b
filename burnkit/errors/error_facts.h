#pragma once

#include <optional>
#include <string>

#include "burnkit/errors/diagnostic.h"

namespace burnkit {

// Everything that one variant of an error answers; the error types describe each variant with it.
struct ErrorFacts {
    std::string display;
    std::string debug;
    Diagnostic diagnostic = {};
    std::optional<ErrorCause> cause = std::nullopt;
};

}  // namespace burnkit
