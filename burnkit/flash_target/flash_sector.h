#pragma once

#include <cstdint>

namespace burnkit {

// The smallest unit the flash erases: a write erases every sector it touches.
inline constexpr uint32_t FLASH_SECTOR_SIZE = 4096;

// The sectors that `length` bytes at `addr` touch, counted from the one holding `addr`, where an
// erase starts; none for no bytes.
inline constexpr uint32_t sectors_touched(uint32_t addr, uint32_t length) {
    if (length == 0) return 0;
    const uint64_t span = uint64_t{addr % FLASH_SECTOR_SIZE} + length;
    return static_cast<uint32_t>((span + FLASH_SECTOR_SIZE - 1) / FLASH_SECTOR_SIZE);
}

}  // namespace burnkit
