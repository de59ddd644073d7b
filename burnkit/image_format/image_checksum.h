#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace burnkit {

// The running XOR of an image's segment data bytes starts here.
inline constexpr uint8_t IMAGE_CHECKSUM_SEED = 0xEF;

// The checksum with the bytes folded in.
uint8_t image_checksum(uint8_t checksum, std::span<const uint8_t> bytes);
// Zero bytes until the checksum lands on the last byte of a 16-byte line, then the checksum.
void append_image_checksum(std::vector<uint8_t>& image, uint8_t checksum);

}  // namespace burnkit
