#pragma once

#include <string>

#include "burnkit/chips/chip.h"

namespace burnkit {

// A program-data item that this build does not carry (stubs and bootloaders come from a build option).
struct MissingProgramData {
    Chip chip;
    std::string item;  // "flasher stub", "second-stage bootloader"

    // "This build carries no flasher stub for the ESP32-C3"
    std::string display_text() const;
};

// "MissingProgramData { chip: Esp32c3, item: \"flasher stub\" }"
std::string debug_text(const MissingProgramData& missing);

}  // namespace burnkit
