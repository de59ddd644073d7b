#pragma once

#include <array>
#include <cstdint>

namespace testing_support {

// A write of `length` bytes at `addr` to an ESP8266, the erase size its FlashBegin carries, and how
// many sectors the ROM then erases from the one holding `addr`.
struct Esp8266EraseExample {
    uint32_t addr;
    uint32_t length;
    uint32_t erase;
    uint32_t rom_erased_sectors;
};

// Worked examples, for the flasher's computation and the simulated loader's alike: the ROM erases
// the sectors written, and one more when their count is odd and below twice those left in the block.
inline constexpr std::array<Esp8266EraseExample, 5> ESP8266_ERASE_EXAMPLES{{
    {0x10000, 100000, 53248, 26},  // 25 sectors, 16 left in the 64 KiB block
    {0x3E000, 100000, 94208, 25},  // 25 sectors, 2 left in the block
    {0xF000, 8192, 4096, 2},       // 2 sectors, 1 left
    {0, 4096, 4096, 2},            // 1 sector
    {0, 0, 0, 0},                  // the flash enable
}};

}  // namespace testing_support
