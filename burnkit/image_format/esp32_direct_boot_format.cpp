/*
 * Lays a firmware's load segments out as one flat block for direct boot and checks it for the
 * ROM's magic. `create` masks each segment address to an offset in the first 4 MB, appends the
 * segments in the order given with padding between them, and pads the end to 4 bytes. The single
 * block serves both full flashing and OTA.
 */
#include "burnkit/image_format/esp32_direct_boot_format.h"

#include <algorithm>
#include <array>

namespace burnkit {

namespace {

constexpr std::array<uint8_t, 8> DIRECT_BOOT_MAGIC{0x1D, 0x04, 0xDB, 0xAE, 0x1D, 0x04, 0xDB, 0xAE};
// The offset within the first 4 MB of flash.
constexpr uint32_t FLASH_OFFSET_MASK = 0x3FFFFF;

}  // namespace

Result<Esp32DirectBootFormat> Esp32DirectBootFormat::create(const FirmwareImage& image, uint32_t magic_offset) {
    CodeSegment block;
    for (CodeSegment& segment : image.segments_with_load_addresses()) {
        // An address of 0x42000020 becomes offset 0x20.
        segment.addr &= FLASH_OFFSET_MASK;
        block.append_padded(segment);
    }
    block.pad_align(4);
    const auto bytes = block.data.view();
    // A block too short to hold the magic at magic_offset is accepted without the check.
    if (bytes.size() >= std::size_t{magic_offset} + DIRECT_BOOT_MAGIC.size() &&
        !std::equal(DIRECT_BOOT_MAGIC.begin(), DIRECT_BOOT_MAGIC.end(), bytes.begin() + magic_offset)) {
        return common::unexpected(Error(Error::InvalidDirectBootBinary{}));
    }
    return Esp32DirectBootFormat(std::move(block));
}

std::vector<RomSegment> Esp32DirectBootFormat::flash_segments() const {
    return {RomSegment{segment_.addr, CowBytes::borrowed(segment_.data.view())}};
}

std::vector<RomSegment> Esp32DirectBootFormat::ota_segments() const { return flash_segments(); }

}  // namespace burnkit
