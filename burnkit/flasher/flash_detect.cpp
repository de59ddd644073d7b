/*
 * Finds which SPI pin set reaches the flash and how big that flash is. For each pin set in turn,
 * it enables the flash, runs the identification command through the chip's SPI controller
 * registers and reads back the identification word. A size byte of 0xFF means no flash answered on
 * those pins, and the next set is tried. The user registers are saved before the command and put
 * back after it; a size byte with no known size falls back to 4 MB with a warning.
 */
#include "burnkit/flasher/flash_detect.h"

#include <array>
#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "burnkit/chips/chip_facts.h"
#include "burnkit/flash_target/esp32.h"
#include "burnkit/flash_target/esp8266.h"
#include "burnkit/flasher/flasher_log.h"
#include "burnkit/link/loader_connection.h"
#include "common/console.h"

namespace burnkit {

namespace {

using namespace std::chrono_literals;

// Tried in this order; the first set that yields a size byte other than 0xFF wins.
constexpr std::array<SpiAttachParams, 2> PIN_SETS = {{{0, 0, 0, 0, 0}, {6, 17, 8, 11, 16}}};

constexpr uint32_t USER_COMMAND_WITH_READ = 0x90000000;
constexpr uint32_t IDENTIFY_COMMAND = 0x7000009F;  // 8-bit command 0x9F
// Writing this bit to the base register starts the command; the controller clears it when the
// command ends.
constexpr uint32_t COMMAND_START = 1u << 18;
// The controller ends the command within microseconds; still busy after some 10 ms, it is stuck.
constexpr int COMMAND_POLLS = 11;

// Plain-write chips enable their flash with FlashBegin and ignore the pins; the others attach the
// flash on the given pins.
Result<void> enable_flash(LoaderConnection& link, Chip chip, SpiAttachParams pins, bool load_stub) {
    if (chip_facts(chip).flash_writes == FlashWrites::Plain) return enable_esp8266_flash(link);
    return attach_flash(link, pins, load_stub);
}

// Stops at the first failed write; earlier writes stay in place.
Result<void> write_all(LoaderConnection& link, std::initializer_list<std::pair<uint32_t, uint32_t>> writes) {
    for (auto [address, value] : writes) {
        if (auto written = link.write_reg(address, value); !written) return written;
    }
    return {};
}

// Runs the flash's identification command; gives its identification word.
Result<uint32_t> identify_flash(LoaderConnection& link, Chip chip) {
    // user and user2 are read first so their values can be restored once the command has run.
    const SpiRegisters& reg = chip_facts(chip).spi;
    auto user = link.read_reg(reg.at(reg.user));
    if (!user) return user;
    auto user2 = link.read_reg(reg.at(reg.user2));
    if (!user2) return user2;

    // A chip without a read_length register is taken to have user1.
    const auto length_register = reg.read_length ? std::pair{reg.at(*reg.read_length), uint32_t{23}}
                                                 : std::pair{reg.at(*reg.user1), uint32_t{0x1700}};
    // The command is configured first; the start bit is written last, once everything else is set.
    auto started = write_all(link, {{reg.at(reg.user), USER_COMMAND_WITH_READ},
                                    {reg.at(reg.user2), IDENTIFY_COMMAND},
                                    length_register,
                                    {reg.at(reg.data0), 0},
                                    {reg.base, COMMAND_START}});
    RETURN_IF_ERROR(started);

    bool done = false;
    // Up to 11 polls about 1 ms apart, stopping as soon as the start bit has cleared.
    for (int poll = 0; poll < COMMAND_POLLS && !done; ++poll) {
        link.clock().sleep(1ms);
        auto command = link.read_reg(reg.base);
        if (!command) return command;
        done = (*command & COMMAND_START) == 0;
    }
    // Still busy after every poll counts as a time-out of the FlashDetect command.
    if (!done) {
        return common::unexpected(
            Error(ConnectionError(ConnectionError::Timeout{TimedOutCommand{CommandType::FlashDetect}})));
    }

    auto word = link.read_reg(reg.at(reg.data0));
    if (!word) return word;
    // The word is given only if restoring both user registers succeeds; otherwise that write's
    // error is.
    return write_all(link, {{reg.at(reg.user), *user}, {reg.at(reg.user2), *user2}}).transform([&word] {
        return *word;
    });
}

constexpr uint8_t NO_FLASH = 0xFF;

}  // namespace

Result<DetectedFlash> detect_flash(LoaderConnection& link, Chip chip, bool load_stub) {
    for (const SpiAttachParams& pins : PIN_SETS) {
        flasher_log().debug("Attempting flash enable with: {}", debug_text(pins));
        // A failed enable is only logged; identification is still tried on these pins.
        if (!enable_flash(link, chip, pins, load_stub)) flasher_log().debug("Flash enable failed");

        auto word = identify_flash(link, chip);
        // A register failure ends detection at once rather than moving on to the next pin set.
        RETURN_IF_ERROR(word);
        // The size byte is bits 16 to 23 of the word: 0x00AB1234 gives 0xAB.
        const uint8_t size_id = static_cast<uint8_t>(*word >> 16);
        if (size_id == NO_FLASH) {
            flasher_log().debug("Flash detect failed");
            continue;
        }
        flasher_log().debug("Flash detect OK!");
        std::optional<FlashSize> size = flash_size_from_id(size_id);
        if (!size) {
            common::print_err(fmt::format(
                "Warning: could not detect flash size (FlashID=0x{:02X}, SizeID=0x{:02X}), defaulting to 4MB\n\n",
                *word, size_id));
        }
        // Returns the pins that worked together with the size, or 4 MB when the size byte is
        // unknown.
        return DetectedFlash{pins, size.value_or(FlashSize::Flash4Mb)};
    }
    flasher_log().debug("SPI flash autodetection failed");
    // No pin set produced a size byte other than 0xFF.
    return common::unexpected(Error(Error::FlashConnect{}));
}

}  // namespace burnkit
