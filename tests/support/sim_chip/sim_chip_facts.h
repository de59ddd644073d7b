#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "burnkit/chips/chip.h"

namespace testing_support {

// Register read that tells the chip type.
inline constexpr uint32_t SIM_MAGIC_REGISTER = 0x40001000;

// Addresses of a chip's SPI flash controller registers for a user command; 0 where the chip has none.
struct SimSpiRegisters {
    uint32_t command = 0;  // bit 18 starts the user command and clears when it is done
    uint32_t user = 0;
    uint32_t user1 = 0;
    uint32_t user2 = 0;
    uint32_t data0 = 0;
    uint32_t read_length = 0;
};

// The block sizes that a loader takes in its begin requests and data blocks.
struct SimBlockSizes {
    uint32_t flash = 0;  // FlashBegin and FlashDeflateBegin
    uint32_t ram = 0;    // MemBegin
};

// What the simulated ROM loader of one chip type looks like from the serial line.
struct SimChipFacts {
    std::span<const uint32_t> magic_words;  // the first is the default
    SimSpiRegisters spi;
    uint32_t uart_divider_register = 0;  // 0: none that the flasher reads
    bool begin_has_encryption_word = false;  // loader form of FlashBegin and FlashDeflateBegin
    bool rom_has_deflate_and_attach = true;  // the ESP8266 loader knows neither
    std::size_t rom_status_length = 4;  // status bytes at the end of a loader response
    SimBlockSizes blocks;
    // A chip that can talk over its own USB-OTG port tells so in this register (value 2), and then
    // takes other block sizes; 0: no such port.
    uint32_t usb_otg_register = 0;
    SimBlockSizes usb_otg_blocks;
    // The loader's FlashBegin erases extra sectors beyond those it announces.
    bool rom_erases_extra_sectors = false;
};

const SimChipFacts& sim_chip_facts(burnkit::Chip chip);

}  // namespace testing_support
