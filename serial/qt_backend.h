#pragma once

#include "serial/backend.h"

namespace serial {

// The machine's serial ports through Qt SerialPort. A port with a USB vendor id is listed as USB,
// every other one as untyped. Ports are opened exclusively, also within this process. A port is
// used from one thread at a time and needs neither an event loop nor an application object.
class QtBackend final : public Backend {
public:
    Result<std::vector<DetectedPort>> list_ports() override;
    Result<std::unique_ptr<Port>> open(const std::string& name, uint32_t baud, Timeout timeout) override;
};

}  // namespace serial
