#include "tavrinfile/application_image_check.h"

#include <fmt/format.h>

#include "burnkit/chips/chip_facts.h"
#include "burnkit/protocol/little_endian.h"

namespace tavrinfile {

namespace {

constexpr uint8_t IMAGE_MAGIC = 0xE9;
// The 8-byte image header and the 16-byte extended header after it, which names the chip.
constexpr std::size_t HEADERS_SIZE = 24;
constexpr std::size_t CHIP_ID_OFFSET = 12;

// "the ESP32-C3 (chip id 5)", or only the id when no chip has it.
std::string chip_named(uint16_t chip_id) {
    for (const burnkit::Chip chip : burnkit::ALL_CHIPS) {
        const auto& params = burnkit::chip_facts(chip).image_params;
        if (params && params->chip_id == chip_id) return fmt::format("the {} (chip id {})", chip, chip_id);
    }
    return fmt::format("chip id {}", chip_id);
}

}  // namespace

std::optional<std::string> application_image_fault(burnkit::Chip chip, std::span<const uint8_t> image) {
    const auto& params = burnkit::chip_facts(chip).image_params;
    if (!params) return std::nullopt;
    if (image.size() < HEADERS_SIZE) {
        return fmt::format("it is not an application image: it holds {} bytes, fewer than the {} bytes of its headers",
                           image.size(), HEADERS_SIZE);
    }
    if (image[0] != IMAGE_MAGIC) {
        return fmt::format("it is not an application image: its first byte is 0x{:02X}, not the image magic 0x{:02X}",
                           image[0], IMAGE_MAGIC);
    }
    const uint16_t chip_id = burnkit::load_u16(image, CHIP_ID_OFFSET);
    if (chip_id != params->chip_id) {
        return fmt::format("it is an application image for {}, but the board is an {} (chip id {})", chip_named(chip_id),
                           chip, params->chip_id);
    }
    return std::nullopt;
}

}  // namespace tavrinfile
