/*
 * Turns an errno value into a serial::Error whose text is the system's message for that code.
 */
#include "burnkit/serial/errno_error.h"

#include <cerrno>
#include <system_error>

namespace serial {

namespace {

IoKind io_kind_of(int code) {
    switch (code) {
        case EACCES:
        case EPERM: return IoKind::PermissionDenied;
        case EBUSY: return IoKind::ResourceBusy;
        case EIO: return IoKind::BrokenPipe;
        case ENOTTY: return IoKind::Unsupported;
        case EINVAL: return IoKind::InvalidInput;
        case EINTR: return IoKind::Interrupted;
        case EAGAIN: return IoKind::WouldBlock;
        case ETIMEDOUT: return IoKind::TimedOut;
        default: return IoKind::Other;
    }
}

}  // namespace

Error error_from_errno(int code) {
    std::string text = std::error_code(code, std::generic_category()).message();
    // Missing-device codes get the NoDevice kind with IoKind::Other; every other code goes through
    // io_kind_of, where unlisted codes such as ENOSPC become IoKind::Other.
    if (code == ENOENT || code == ENODEV || code == ENXIO) return Error{ErrorKind::NoDevice, IoKind::Other, text};
    return Error::io(io_kind_of(code), text);
}

}  // namespace serial
