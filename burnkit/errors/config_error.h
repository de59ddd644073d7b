#pragma once

#include <optional>
#include <string>

#include "burnkit/errors/diagnostic.h"
#include "serial/io_error.h"

namespace burnkit {

// A failure of loading or saving the configuration file: its message and, for a save, the underlying error.
struct ConfigError {
    std::string message;
    std::optional<serial::IoError> cause;
};

std::string display_text(const ConfigError& error);
std::optional<ErrorCause> cause(const ConfigError& error);
// No code, help or source text.
Diagnostic diagnostic(const ConfigError& error);

}  // namespace burnkit
