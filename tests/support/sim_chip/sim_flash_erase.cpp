/*
 * Counts the sectors that a flash begin request erases, with the optional extra sectors that one
 * ROM adds.
 */
#include "tests/support/sim_chip/sim_flash_erase.h"

#include <algorithm>

namespace testing_support {

namespace {

constexpr uint64_t SECTORS_PER_64K_BLOCK = 16;

}  // namespace

uint64_t sim_begin_erased_sectors(uint32_t offset, uint32_t size, bool rom_extra_sectors) {
    const uint64_t announced = (uint64_t{size} + SIM_SECTOR_SIZE - 1) / SIM_SECTOR_SIZE;
    if (!rom_extra_sectors) return announced;
    // For example, offset 0x3000 and size 0x5000 give 5 announced sectors and 16 - 3 = 13 left in
    // the block, so the result is 5 + 5 = 10.
    const uint64_t left_in_block = SECTORS_PER_64K_BLOCK - (offset / SIM_SECTOR_SIZE) % SECTORS_PER_64K_BLOCK;
    return announced + std::min(announced, left_in_block);
}

}  // namespace testing_support
