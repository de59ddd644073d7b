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

// Why an image is not one for the chip: too short for its two headers, without the image magic, or
// naming another chip's id in its extended header; nothing when it is one. This is all a bootloader
// given at run time or an application image must show: their other header bytes are their build's.
std::optional<std::string> chip_image_fault(Chip chip, std::span<const uint8_t> image);

}  // namespace burnkit
