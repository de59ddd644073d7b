/*
 * Turns an errno value into an IoError with its kind and the generic category's message text.
 */
#include "burnkit/io_error.h"

#include <system_error>

#include "burnkit/serial/errno_error.h"

namespace burnkit {

IoError io_error_from_errno(int code) {
    return IoError{serial::io_kind_from_errno(code), std::error_code(code, std::generic_category()).message()};
}

}  // namespace burnkit
