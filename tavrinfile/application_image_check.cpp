/*
 * Wraps the chip's image check in a message that names the chip. Chips whose facts carry no image
 * parameters accept any bytes, so no check runs for them.
 */
#include "tavrinfile/application_image_check.h"

#include <fmt/format.h>

#include "burnkit/chips/chip_facts.h"
#include "burnkit/image_format/bootloader_check.h"

namespace tavrinfile {

std::optional<std::string> application_image_fault(burnkit::Chip chip, std::span<const uint8_t> image) {
    if (!burnkit::chip_facts(chip).image_params) return std::nullopt;
    auto fault = burnkit::chip_image_fault(chip, image);
    if (!fault) return std::nullopt;
    return fmt::format("it is not an application image for the {}: {}", chip, *fault);
}

}  // namespace tavrinfile
