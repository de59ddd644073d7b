/*
 * Maps each Chip to the image formats it accepts through a table indexed by the enum's numeric
 * value; its rows must follow the Chip order.
 */
#include "burnkit/chips/supported_image_formats.h"

#include <array>

namespace burnkit {

namespace {

constexpr std::array<ImageFormatKind, 1> BOOTLOADER_ONLY = {ImageFormatKind::Bootloader};
constexpr std::array<ImageFormatKind, 2> WITH_DIRECT_BOOT = {ImageFormatKind::Bootloader, ImageFormatKind::DirectBoot};

// Indexed by the chip.
constexpr std::array<std::span<const ImageFormatKind>, 6> FORMATS = {
    BOOTLOADER_ONLY,   // ESP32
    WITH_DIRECT_BOOT,  // ESP32-C2
    WITH_DIRECT_BOOT,  // ESP32-C3
    BOOTLOADER_ONLY,   // ESP32-S2
    WITH_DIRECT_BOOT,  // ESP32-S3
    BOOTLOADER_ONLY,   // ESP8266
};

}  // namespace

// at() throws std::out_of_range for a value past the six rows.
std::span<const ImageFormatKind> supported_image_formats(Chip chip) {
    return FORMATS.at(static_cast<std::size_t>(chip));
}

}  // namespace burnkit
