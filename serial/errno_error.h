#pragma once

#include "serial/error.h"

namespace serial {

// The I/O kind of a failed system call's errno.
IoKind io_kind_from_errno(int code);

// The serial error for a failed system call's errno, with the system's text as description.
Error error_from_errno(int code);

}  // namespace serial
