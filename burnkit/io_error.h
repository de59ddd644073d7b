#pragma once

#include <string>

#include "burnkit/serial/error.h"

namespace burnkit {

// An operating-system I/O failure (console, files): its kind and its display text.
struct IoError {
    serial::IoKind kind = serial::IoKind::Other;
    std::string text;
};

inline const std::string& display_text(const IoError& error) { return error.text; }

// The I/O error of a failed system call, with the system's text.
IoError io_error_from_errno(int code);

}  // namespace burnkit
