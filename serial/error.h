#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace serial {

// The kind of an I/O failure, as the platform reports it.
enum class IoKind {
    NotFound,
    PermissionDenied,
    AlreadyExists,
    BrokenPipe,
    WouldBlock,
    InvalidInput,
    InvalidData,
    TimedOut,
    WriteZero,
    Interrupted,
    Unsupported,
    UnexpectedEof,
    ResourceBusy,
    Other,
};

// The kind of a serial-port failure.
enum class ErrorKind { NoDevice, InvalidInput, Unknown, Io };

// A serial-port failure: its kind (with the I/O kind for Io) and a description text.
struct Error {
    ErrorKind kind = ErrorKind::Unknown;
    IoKind io_kind = IoKind::Other;  // meaningful only when kind is Io
    std::string description;

    static Error io(IoKind io_kind, std::string description) {
        return Error{ErrorKind::Io, io_kind, std::move(description)};
    }
    static Error timed_out() { return io(IoKind::TimedOut, "Operation timed out"); }
    // The device is gone (unplugged, hung up) or was never there.
    static Error no_device() { return Error{ErrorKind::NoDevice, IoKind::Other, "No such device"}; }
    // The port is open already, in this process or in another program.
    static Error port_in_use(std::string_view port_name);
    // A rate no line can run at (0 would hang the line up instead).
    static Error invalid_baud_rate(uint32_t baud);
    bool is_timeout() const { return kind == ErrorKind::Io && io_kind == IoKind::TimedOut; }
};

// Name of an I/O kind ("TimedOut", "NotFound", ...).
std::string_view io_kind_name(IoKind kind);

// "NoDevice", "InvalidInput", "Unknown" or "Io(<kind name>)".
std::string error_kind_text(const Error& error);

template <class T>
using Result = common::Result<T, Error>;

}  // namespace serial
