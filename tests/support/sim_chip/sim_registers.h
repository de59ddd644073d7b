#pragma once

#include <cstdint>
#include <map>

#include "tests/support/sim_chip/sim_chip_facts.h"

namespace testing_support {

// Identification word of an SPI bus on which no flash answers.
inline constexpr uint32_t SIM_NO_FLASH = 0xFFFFFFFF;

// A chip's registers as the loader's register requests see them, with the SPI flash
// controller's user command: the identification command (0x9F with a 24-bit read) reads the
// attached flash's identification word into data word 0. Registers never set read as 0.
class SimRegisters {
public:
    SimRegisters(SimSpiRegisters spi, bool spi_busy_forever) : spi_(spi), busy_forever_(spi_busy_forever) {}

    uint32_t read(uint32_t address) const;
    // A register write request: only the bits of the mask change; may start the user command.
    void write(uint32_t address, uint32_t value, uint32_t mask);
    // Sets a value as the hardware would, without side effects.
    void set(uint32_t address, uint32_t value) { values_[address] = value; }
    // The flash that answers the identification command; SIM_NO_FLASH for none.
    void attach_flash(uint32_t identification) { flash_id_ = identification; }

private:
    static constexpr uint32_t START_USER_COMMAND = 1u << 18;

    void run_user_command();

    SimSpiRegisters spi_;
    bool busy_forever_;
    uint32_t flash_id_ = SIM_NO_FLASH;
    std::map<uint32_t, uint32_t> values_;
};

}  // namespace testing_support
