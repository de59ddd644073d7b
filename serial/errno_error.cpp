/*
 * Maps errno codes to I/O kinds and to serial errors, using the system's message for the code as
 * the text.
 */
#include "serial/errno_error.h"

#include <cerrno>
#include <system_error>

namespace serial {

IoKind io_kind_from_errno(int code) {
    switch (code) {
        case ENOENT: return IoKind::NotFound;
        case EEXIST: return IoKind::AlreadyExists;
        case EPIPE: return IoKind::BrokenPipe;
        case EACCES:
        case EPERM: return IoKind::PermissionDenied;
        case EBUSY: return IoKind::ResourceBusy;
        // EIO is reported as BrokenPipe, the same kind as EPIPE.
        case EIO: return IoKind::BrokenPipe;
        case ENOTTY: return IoKind::Unsupported;
        case EINVAL: return IoKind::InvalidInput;
        case EINTR: return IoKind::Interrupted;
        case EAGAIN: return IoKind::WouldBlock;
        case ETIMEDOUT: return IoKind::TimedOut;
        default: return IoKind::Other;
    }
}

Error error_from_errno(int code) {
    std::string text = std::error_code(code, std::generic_category()).message();
    // These codes mean the device is missing, so they become NoDevice rather than an I/O error.
    // ENOENT therefore differs here from the NotFound that io_kind_from_errno gives it.
    if (code == ENOENT || code == ENODEV || code == ENXIO) return Error{ErrorKind::NoDevice, IoKind::Other, text};
    return Error::io(io_kind_from_errno(code), text);
}

}  // namespace serial
