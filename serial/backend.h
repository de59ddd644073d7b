#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "serial/detected_port.h"
#include "serial/port.h"

namespace serial {

// Where ports come from: the real serial ports, or simulated ones in tests.
class Backend {
public:
    virtual ~Backend() = default;
    virtual Result<std::vector<DetectedPort>> list_ports() = 0;
    // Opens a port by name, exclusively, at the baud rate with 8N1, no flow control and the time-out.
    virtual Result<std::unique_ptr<Port>> open(const std::string& name, uint32_t baud, Timeout timeout) = 0;
};

}  // namespace serial
