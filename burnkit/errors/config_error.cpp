/*
 * Answers the error-reporting questions for a configuration failure: its message, the I/O error
 * behind it when there is one, and an empty diagnostic.
 */
#include "burnkit/errors/config_error.h"

namespace burnkit {

std::string display_text(const ConfigError& error) { return error.message; }

std::optional<ErrorCause> cause(const ConfigError& error) {
    if (!error.cause) return std::nullopt;
    return ErrorCause{&*error.cause};
}

Diagnostic diagnostic(const ConfigError&) { return {}; }

}  // namespace burnkit
