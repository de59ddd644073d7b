/*
 * Adds the serial port's name as context to a failed open and turns the error into a report; an
 * opened port passes through untouched.
 */
#include "burnkit/cli/open_serial_port_context.h"

#include <fmt/format.h>

namespace burnkit {

ReportResult<std::unique_ptr<serial::Port>> open_serial_port_context(Result<std::unique_ptr<serial::Port>> opened,
                                                                     const std::string& name) {
    return std::move(opened).transform_error([&name](Error error) {
        return Report(ContextError{fmt::format("Failed to open serial port {}", name), std::move(error)});
    });
}

}  // namespace burnkit
