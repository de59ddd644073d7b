/*
 * Describes, for each supported chip type, how the simulated ROM loader appears on the serial
 * line: its magic words, SPI flash controller register addresses, UART divider register, request
 * forms, status length and block sizes. sim_chip_facts hands out one row of a fixed table by chip
 * value. Rows share the SPI layout and block-size constants where their values agree.
 */
#include "tests/support/sim_chip/sim_chip_facts.h"

#include <array>

namespace testing_support {

namespace {

constexpr std::array<uint32_t, 1> ESP32_MAGIC{0x00F01D83};
constexpr std::array<uint32_t, 2> ESP32C2_MAGIC{0x6F51306F, 0x7C41A06F};
constexpr std::array<uint32_t, 2> ESP32C3_MAGIC{0x1B31506F, 0x6921506F};
constexpr std::array<uint32_t, 1> ESP32S2_MAGIC{0x000007C6};
constexpr std::array<uint32_t, 1> ESP32S3_MAGIC{0x00000009};
constexpr std::array<uint32_t, 1> ESP8266_MAGIC{0xFFF0C101};

// Builds a register set from one base address and per-register offsets; user1 is always 0 here, so
// these chips have no such register.
constexpr SimSpiRegisters spi_at(uint32_t base, uint32_t user, uint32_t user2, uint32_t data0, uint32_t read_length) {
    return {.command = base, .user = base + user, .user1 = 0, .user2 = base + user2, .data0 = base + data0,
            .read_length = base + read_length};
}

// For example, user = 0x60002000 + 0x18 = 0x60002018 and data0 = 0x60002000 + 0x58 = 0x60002058.
constexpr SimSpiRegisters NEWER_SPI = spi_at(0x60002000, 0x18, 0x20, 0x58, 0x28);
constexpr SimBlockSizes BLOCKS{.flash = 0x400, .ram = 0x1800};
constexpr SimBlockSizes USB_OTG_BLOCKS{.flash = 0x800, .ram = 0x800};
// The ESP32-S2 row uses this address as its usb_otg_register, paired with USB_OTG_BLOCKS.
constexpr uint32_t ESP32S2_UART_DEVICE = 0x3FFFFD14;

// Indexed by burnkit::Chip.
const std::array<SimChipFacts, 6> FACTS{{
    {ESP32_MAGIC, spi_at(0x3FF42000, 0x1C, 0x24, 0x80, 0x2C), 0x3FF40014, false, true, 4, BLOCKS, 0, {}, false},
    {ESP32C2_MAGIC, NEWER_SPI, 0, true, true, 4, BLOCKS, 0, {}, false},
    {ESP32C3_MAGIC, NEWER_SPI, 0, true, true, 4, BLOCKS, 0, {}, false},
    {ESP32S2_MAGIC, spi_at(0x3F402000, 0x18, 0x20, 0x58, 0x28), 0, true, true, 4, BLOCKS, ESP32S2_UART_DEVICE,
     USB_OTG_BLOCKS, false},
    {ESP32S3_MAGIC, NEWER_SPI, 0, true, true, 4, BLOCKS, 0, {}, false},
    {ESP8266_MAGIC,
     {.command = 0x60000200, .user = 0x6000021C, .user1 = 0x60000220, .user2 = 0x60000224, .data0 = 0x60000240,
      .read_length = 0},
     0x60000014, false, false, 2, BLOCKS, 0, {}, true},
}};

}  // namespace

// at() throws std::out_of_range for a chip value past the table's six rows.
const SimChipFacts& sim_chip_facts(burnkit::Chip chip) { return FACTS.at(static_cast<std::size_t>(chip)); }

}  // namespace testing_support
