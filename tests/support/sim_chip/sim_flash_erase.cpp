#include "tests/support/sim_chip/sim_flash_erase.h"

#include <algorithm>

namespace testing_support {

namespace {

constexpr uint64_t SECTORS_PER_64K_BLOCK = 16;

}  // namespace

uint32_t sim_esp8266_begin_erase_size(uint32_t address, uint64_t length) {
    const uint64_t sectors = (length + SIM_SECTOR_SIZE - 1) / SIM_SECTOR_SIZE;
    const uint64_t left_in_block = SECTORS_PER_64K_BLOCK - (address / SIM_SECTOR_SIZE) % SECTORS_PER_64K_BLOCK;
    const uint64_t head = std::min(left_in_block, sectors);
    const uint64_t asked = sectors < 2 * head ? (sectors + 1) / 2 : sectors - head;
    return static_cast<uint32_t>(asked * SIM_SECTOR_SIZE);
}

}  // namespace testing_support
