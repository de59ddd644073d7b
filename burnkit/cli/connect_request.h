#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace burnkit {

// What a caller asks of connect: the port (else the remembered one, else the operator's choice), the baud
// rate to switch to once connected, and whether to run the flasher stub.
struct ConnectRequest {
    std::optional<std::string> port;
    std::optional<uint32_t> flash_baud;
    std::optional<uint32_t> second_baud;  // read by nothing
    bool load_stub = false;
};

}  // namespace burnkit
