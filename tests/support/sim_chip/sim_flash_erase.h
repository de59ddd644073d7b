#pragma once

#include <cstdint>

namespace testing_support {

// Flash sector: the smallest region an erase clears.
inline constexpr uint32_t SIM_SECTOR_SIZE = 4096;

// How many sectors a flash begin announcing `size` bytes at `offset` erases, from the sector that
// holds the offset on: the announced size in whole sectors. The ESP8266 ROM's erase routine, told A
// sectors, erases A + min(A, sectors left in the 64 KiB block the offset lies in).
uint64_t sim_begin_erased_sectors(uint32_t offset, uint32_t size, bool rom_extra_sectors);

}  // namespace testing_support
