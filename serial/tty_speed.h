#pragma once

#include <cstdint>

#include "serial/error.h"

namespace serial {

// The output speed that the kernel reports for an open terminal: the rate the driver really set,
// which may differ from the one asked for.
Result<uint32_t> tty_speed(int fd);

}  // namespace serial
