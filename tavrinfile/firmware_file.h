#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "burnkit/chips/chip.h"
#include "burnkit/types/flash_size.h"
#include "common/result.h"

namespace tavrinfile {

// The firmware file for a write at `addr` when it can run there: a regular file, not empty, no larger
// than the flash above `addr` (told from its size before it is read) and, where the chip boots only
// application images, one for this chip. Otherwise why not, as text: the system's error text for a
// file that cannot be read.
common::Result<std::vector<uint8_t>, std::string> read_runnable_firmware(const std::string& path, burnkit::Chip chip,
                                                                          burnkit::FlashSize flash, uint32_t addr);

// Opens and reads the whole file; every failure is the system's error text.
common::Result<std::vector<uint8_t>, std::string> read_firmware(const std::string& path);

}  // namespace tavrinfile
