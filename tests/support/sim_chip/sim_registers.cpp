/*
 * Keeps register values in a map. A write to the SPI command register with the start bit set runs
 * a simulated user command. That command puts the flash id into data0 only for the identify
 * command with a 24-bit read, and clears the start bit unless the bus is set to stay busy.
 */
#include "tests/support/sim_chip/sim_registers.h"

namespace testing_support {

namespace {

constexpr uint32_t USER_COMMAND_WITH_READ = 0x90000000;
constexpr uint32_t IDENTIFY_COMMAND = 0x7000009F;  // 8-bit command 0x9F
constexpr uint32_t READ_LENGTH24 = 23;
constexpr uint32_t ESP8266_READ_LENGTH24 = 0x1700;

}  // namespace

uint32_t SimRegisters::read(uint32_t address) const {
    auto it = values_.find(address);
    return it == values_.end() ? 0 : it->second;
}

void SimRegisters::write(uint32_t address, uint32_t value, uint32_t mask) {
    // Masked merge: for example, an old value 0xFF with value 0x0F and mask 0xF0 gives 0x0F.
    values_[address] = (read(address) & ~mask) | (value & mask);
    // The command runs on any write that leaves the start bit set, even one whose mask does not
    // touch that bit.
    if (address == spi_.command && (values_[address] & START_USER_COMMAND) != 0) run_user_command();
}

void SimRegisters::run_user_command() {
    // Chips with no read_length register (read_length is 0, as in the ESP8266 row) hold the read
    // length in user1 instead.
    const bool read_length_24 = spi_.read_length != 0 ? read(spi_.read_length) == READ_LENGTH24
                                                      : read(spi_.user1) == ESP8266_READ_LENGTH24;
    const bool identify = read(spi_.user) == USER_COMMAND_WITH_READ && read(spi_.user2) == IDENTIFY_COMMAND && read_length_24;
    // A command the simulated flash does not understand reads back as an empty bus.
    values_[spi_.data0] = identify ? flash_id_ : SIM_NO_FLASH;
    // When the bus is busy forever, the start bit stays set, so code polling for completion never
    // sees it clear.
    if (!busy_forever_) values_[spi_.command] &= ~START_USER_COMMAND;
}

}  // namespace testing_support
