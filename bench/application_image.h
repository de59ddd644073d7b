#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "burnkit/chips/chip.h"
#include "common/result.h"

namespace bench {

// The application image that the ESP-IDF build makes for `chip` (one of the ESP32 family) from a
// firmware whose flash-mapped code is `code`: what a technician's firmware.bin holds. Or why the
// image could not be made.
common::Result<std::vector<uint8_t>, std::string> application_image(burnkit::Chip chip,
                                                                    std::span<const uint8_t> code);

}  // namespace bench
