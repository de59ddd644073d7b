#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "burnkit/chips/chip.h"
#include "burnkit/types/image_options.h"

namespace burnkit {

// An ELF file the reader or an image builder refused, with its message.
struct ElfError {
    std::string message;
};

std::string display_text(const ElfError& error);
// "ElfError(\"...\")"
std::string debug_text(const ElfError& error);

// The chip answered with a magic word of no known chip.
struct ChipDetectError {
    uint32_t magic = 0;
};

// "Unrecognized magic value 0x1234"
std::string display_text(const ChipDetectError& error);
// "ChipDetectError(4660)"
std::string debug_text(const ChipDetectError& error);

// The flash reported a size id of no known size.
struct FlashDetectError {
    uint8_t id = 0;
};

// "Unrecognized flash id 0x13"
std::string display_text(const FlashDetectError& error);
// "FlashDetectError(19)"
std::string debug_text(const FlashDetectError& error);

// An image format the chip (or this revision of it) cannot boot.
struct UnsupportedImageFormatError {
    ImageFormatKind format = ImageFormatKind::Bootloader;
    Chip chip = Chip::Esp32;
    std::optional<uint32_t> revision;
};

// "Image format direct-boot is not supported by the ESP32-C3 revision 2"
std::string display_text(const UnsupportedImageFormatError& error);
std::string debug_text(const UnsupportedImageFormatError& error);
// The formats the chip does support, or the revision rule for direct boot on the ESP32-C3.
std::string help_text(const UnsupportedImageFormatError& error);

}  // namespace burnkit
