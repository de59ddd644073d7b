#pragma once

#include "burnkit/serial/error.h"

namespace serial {

// The serial error for a failed system call's errno, with the system's text as description.
Error error_from_errno(int code);

}  // namespace serial
