#pragma once

#include <string>

#include "burnkit/serial/error.h"

namespace burnkit {

// An operating-system I/O failure (console, files): its kind and its display text.
struct IoError {
    serial::IoKind kind = serial::IoKind::Other;
    std::string text;
};

}  // namespace burnkit
