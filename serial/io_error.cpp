/*
 * Builds an IoError from errno with the same kind mapping that serial errors use.
 */
#include "serial/io_error.h"

#include <system_error>

#include "serial/errno_error.h"

namespace serial {

IoError io_error_from_errno(int code) {
    return IoError{io_kind_from_errno(code), std::error_code(code, std::generic_category()).message()};
}

}  // namespace serial
