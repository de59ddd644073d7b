#pragma once

#include <memory>
#include <string>

#include "burnkit/errors/error.h"
#include "burnkit/errors/report.h"
#include "serial/port.h"

namespace burnkit {

// Passes an opened port through; an open failure becomes the report "Failed to open serial port <name>"
// around the error.
ReportResult<std::unique_ptr<serial::Port>> open_serial_port_context(Result<std::unique_ptr<serial::Port>> opened,
                                                                     const std::string& name);

}  // namespace burnkit
