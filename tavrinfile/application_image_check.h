#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "burnkit/chips/chip.h"

namespace tavrinfile {

// Why bytes for the application's place in flash cannot boot on the chip, or nothing when they can.
// On chips whose images name no chip (the ESP8266), that place may hold plain code: any bytes can.
std::optional<std::string> application_image_fault(burnkit::Chip chip, std::span<const uint8_t> image);

}  // namespace tavrinfile
