#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "burnkit/chips/chip.h"

namespace burnkit {

// Why an image cannot be the chip's built-in second-stage bootloader, or nothing when it can: the
// build checks every image it embeds, since one made for another chip would reach every board.
std::optional<std::string> bootloader_fault(Chip chip, std::span<const uint8_t> image);

}  // namespace burnkit
