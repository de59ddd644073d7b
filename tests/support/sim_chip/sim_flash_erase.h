#pragma once

#include <cstdint>

namespace testing_support {

// Flash sector: the smallest region an erase clears.
inline constexpr uint32_t SIM_SECTOR_SIZE = 4096;

// The erase size that the ESP8266 loader wants in FlashBegin for a write of `length` bytes at
// `address`. Its own erase clears about twice what it is told inside the 64 KiB block the write
// starts in, so a host that wants the sectors of the write cleared asks for less there.
uint32_t sim_esp8266_begin_erase_size(uint32_t address, uint64_t length);

}  // namespace testing_support
