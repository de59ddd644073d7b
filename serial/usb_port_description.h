#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace serial {

// USB facts of a serial port as the platform lists them; all empty for a port that is not USB.
struct UsbPortDescription {
    uint16_t vid = 0;
    uint16_t pid = 0;
    std::optional<std::string> serial_number;
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;

    bool operator==(const UsbPortDescription&) const = default;
};

}  // namespace serial
