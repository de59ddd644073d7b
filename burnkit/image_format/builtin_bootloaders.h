#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "burnkit/chips/chip.h"
#include "burnkit/errors/missing_program_data.h"
#include "common/result.h"

namespace burnkit {

// The second-stage bootloader images by chip; an empty entry means the build has none for that chip.
using BootloaderTable = std::array<std::span<const uint8_t>, ALL_CHIPS.size()>;

// The images compiled into this build.
const BootloaderTable& builtin_bootloader_table();

// The chip's second-stage bootloader from a table (the built-in one by default).
common::Result<std::span<const uint8_t>, MissingProgramData> builtin_bootloader(
    Chip chip, const BootloaderTable& table = builtin_bootloader_table());

}  // namespace burnkit
