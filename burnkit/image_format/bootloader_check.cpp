/*
 * Checks images against a chip's facts. `chip_image_fault` requires the chip to take images, the
 * image to hold both headers, the magic first byte and the chip's id in the extended header.
 * `bootloader_fault` also requires a bootloader header in the chip's facts and the image's leading
 * bytes to match it. Each check returns the first fault it finds as text, or nothing when there is
 * none.
 */
#include "burnkit/image_format/bootloader_check.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "burnkit/chips/chip_facts.h"
#include "burnkit/protocol/little_endian.h"

namespace burnkit {

namespace {

constexpr uint8_t IMAGE_MAGIC = 0xE9;
// The 8-byte image header and the 16-byte extended header after it.
constexpr std::size_t HEADERS_SIZE = 24;
// The chip id is a 16-bit value at bytes 12 and 13, inside the 24 bytes the length check requires.
constexpr std::size_t CHIP_ID_OFFSET = 12;

}  // namespace

std::optional<std::string> chip_image_fault(Chip chip, std::span<const uint8_t> image) {
    const ChipFacts& facts = chip_facts(chip);
    // A chip without image parameters takes no image at all.
    if (!facts.image_params) return fmt::format("the {} takes no image with a chip id", facts.display_name);
    if (image.size() < HEADERS_SIZE) {
        return fmt::format("it holds {} bytes, too few for the image header and the extended header ({} bytes)",
                           image.size(), HEADERS_SIZE);
    }
    if (image[0] != IMAGE_MAGIC) {
        return fmt::format("its first byte is 0x{:02X}, not the image magic 0x{:02X}", image[0], IMAGE_MAGIC);
    }
    // The length check above keeps this two-byte read inside the image.
    const uint16_t chip_id = load_u16(image, CHIP_ID_OFFSET);
    if (chip_id != facts.image_params->chip_id) {
        return fmt::format("its extended header names chip id {}, not the {}'s {}", chip_id, facts.display_name,
                           facts.image_params->chip_id);
    }
    return std::nullopt;
}

std::optional<std::string> bootloader_fault(Chip chip, std::span<const uint8_t> image) {
    const ChipFacts& facts = chip_facts(chip);
    if (!facts.image_params || !facts.bootloader_header) {
        return fmt::format("the {} takes no second-stage bootloader", facts.display_name);
    }
    // The chip checks run first, so the image holds at least 24 bytes when its leading bytes are
    // compared and the first four are printed.
    if (auto fault = chip_image_fault(chip, image)) return fault;
    const auto& header = *facts.bootloader_header;
    if (!std::equal(header.begin(), header.end(), image.begin())) {
        return fmt::format("its header bytes 0 to 3 are {:02X}, not the {}'s {:02X}", fmt::join(image.first(4), " "),
                           facts.display_name, fmt::join(header, " "));
    }
    return std::nullopt;
}

}  // namespace burnkit
