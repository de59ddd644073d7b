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

// Why an image does not carry the image magic and, in its extended header, the chip's id; nothing
// when it does. This is all a bootloader given at run time must show: its other header bytes are its
// own build's.
std::optional<std::string> chip_identity_fault(Chip chip, std::span<const uint8_t> image);

}  // namespace burnkit
