#pragma once

#include <string>

#include "common/result.h"
#include "serial/error.h"

namespace serial {

// An operating-system I/O failure (ports, console, files): its kind and its text.
struct IoError {
    IoKind kind = IoKind::Other;
    std::string text;

    bool operator==(const IoError&) const = default;
};

inline const std::string& display_text(const IoError& error) { return error.text; }

// An I/O error of the catch-all kind.
inline IoError other_io_error(std::string text) { return IoError{IoKind::Other, std::move(text)}; }

// The I/O error of a failed system call, with the system's text.
IoError io_error_from_errno(int code);

template <class T>
using IoResult = common::Result<T, IoError>;

}  // namespace serial
