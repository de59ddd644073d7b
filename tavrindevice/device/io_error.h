#pragma once

#include <string>

#include "burnkit/serial/error.h"
#include "common/result.h"

namespace tavrindevice {

// An I/O failure of the device link: its kind and its message.
struct IoError {
    serial::IoKind kind = serial::IoKind::Other;
    std::string message;

    bool operator==(const IoError&) const = default;
};

// An I/O error of the catch-all kind.
inline IoError other_io_error(std::string message) { return IoError{serial::IoKind::Other, std::move(message)}; }

template <class T>
using IoResult = common::Result<T, IoError>;

}  // namespace tavrindevice
