/*
 * Builds the serial errors that carry formatted text and turns error kinds into fixed names; for
 * example, an Io error of kind TimedOut reads "Io(TimedOut)".
 */
#include "serial/error.h"

#include <fmt/format.h>

namespace serial {

Error Error::invalid_baud_rate(uint32_t baud) {
    // An invalid rate is InvalidInput, not Io, so io_kind stays Other. Example: 0 reads "Baud rate
    // 0 is not valid".
    return Error{ErrorKind::InvalidInput, IoKind::Other, fmt::format("Baud rate {} is not valid", baud)};
}

Error Error::port_in_use(std::string_view port_name) {
    // A port in use is an Io error of kind ResourceBusy, the same kind io_kind_from_errno gives
    // EBUSY.
    return io(IoKind::ResourceBusy, fmt::format("Port {} is already in use", port_name));
}

std::string_view io_kind_name(IoKind kind) {
    switch (kind) {
        case IoKind::NotFound: return "NotFound";
        case IoKind::PermissionDenied: return "PermissionDenied";
        case IoKind::AlreadyExists: return "AlreadyExists";
        case IoKind::BrokenPipe: return "BrokenPipe";
        case IoKind::WouldBlock: return "WouldBlock";
        case IoKind::InvalidInput: return "InvalidInput";
        case IoKind::InvalidData: return "InvalidData";
        case IoKind::TimedOut: return "TimedOut";
        case IoKind::WriteZero: return "WriteZero";
        case IoKind::Interrupted: return "Interrupted";
        case IoKind::Unsupported: return "Unsupported";
        case IoKind::UnexpectedEof: return "UnexpectedEof";
        case IoKind::ResourceBusy: return "ResourceBusy";
        case IoKind::Other: return "Other";
    }
    // Reached only for a value outside the enumerators, which a cast can produce; the switch names
    // every one of them.
    return "Other";
}

std::string error_kind_text(const Error& error) {
    switch (error.kind) {
        case ErrorKind::NoDevice: return "NoDevice";
        case ErrorKind::InvalidInput: return "InvalidInput";
        case ErrorKind::Unknown: return "Unknown";
        case ErrorKind::Io: return "Io(" + std::string(io_kind_name(error.io_kind)) + ")";
    }
    return "Unknown";
}

}  // namespace serial
