/*
 * Computes an image's XOR checksum and places it on the last byte of a 16-byte line.
 */
#include "burnkit/image_format/image_checksum.h"

namespace burnkit {

uint8_t image_checksum(uint8_t checksum, std::span<const uint8_t> bytes) {
    for (uint8_t byte : bytes) checksum ^= byte;
    return checksum;
}

void append_image_checksum(std::vector<uint8_t>& image, uint8_t checksum) {
    // Size 0x25 gets 10 zeros, so the checksum lands at 0x2F. A size of 15 modulo 16 gets none.
    image.resize(image.size() + (15 - image.size() % 16), 0);
    image.push_back(checksum);
}

}  // namespace burnkit
