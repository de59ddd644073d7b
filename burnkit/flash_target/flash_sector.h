#pragma once

#include <cstdint>

namespace burnkit {

// The smallest unit the flash erases: a write erases every sector it touches.
inline constexpr uint32_t FLASH_SECTOR_SIZE = 4096;

}  // namespace burnkit
