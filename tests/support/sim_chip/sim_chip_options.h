#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "burnkit/chips/chip.h"
#include "burnkit/protocol/command_type.h"
#include "burnkit/protocol/spi_attach_params.h"
#include "common/clock.h"
#include "tests/support/sim_chip/sim_rom_error.h"

namespace testing_support {

// How the chip's reset lines reach the host.
enum class SimWiring { Classic, UsbSerialJtag };

// The flash identification word that answers on one SPI pin set; unlisted pin sets answer 0xFFFFFFFF.
struct SimFlashId {
    burnkit::SpiAttachParams pins;
    uint32_t id = 0;
};

// A fault on the requests of one type, from the nth one (counted from 1, over the chip's life).
struct SimFault {
    enum class Kind {
        Silence,         // no answer at all: the request is lost
        ErrorStatus,     // answered with status 1 and `error`, not carried out
        StaleResponses,  // `stale` responses with another opcode come before the real one
        BrokenFrame,     // carried out, but the answer is a broken SLIP frame
        Vanish,          // carried out and answered, then the port vanishes
    };

    Kind kind = Kind::Silence;
    burnkit::CommandType command = burnkit::CommandType::Sync;
    uint32_t nth = 1;
    uint32_t times = 1;  // how many requests in a row; 0 for every one from the nth on
    SimRomError error = SimRomError::FailedToAct;
    uint32_t stale = 1;

    bool applies_to(uint32_t occurrence) const {
        return occurrence >= nth && (times == 0 || occurrence - nth < times);
    }
};

// Everything a test can choose about a simulated chip.
struct SimChipOptions {
    burnkit::Chip chip = burnkit::Chip::Esp32;
    std::optional<uint32_t> magic;  // the word at 0x40001000; by default the chip's first magic word
    // Register values beside the defaults (magic word, UART divider 694 for a 40 MHz crystal at 115200 baud).
    std::map<uint32_t, uint32_t> registers;
    std::vector<SimFlashId> flash_ids{{burnkit::SpiAttachParams{}, 0x001640EF}};
    // Flash bytes; by default the size of the first flash id with a known size id, else 4 MB.
    std::optional<uint64_t> flash_size;
    bool spi_busy_forever = false;  // the user command's start bit never clears
    bool usb_otg = false;           // an ESP32-S2 talking over its own USB-OTG port

    SimWiring wiring = SimWiring::Classic;
    common::Clock::Duration line_jitter = std::chrono::milliseconds(50);
    bool start_in_loader = false;
    std::string application_noise;  // sent for every input while the application runs
    uint32_t baud = 115200;         // the loader's speed after every reset

    uint32_t unanswered_syncs = 0;  // Sync requests left unanswered before the first answer
    uint32_t extra_sync_responses = 7;
    std::optional<uint32_t> stub_entry;  // MemEnd to this entry starts the stub
    std::string stub_greeting = "OHAI";
    bool silent = false;  // never answers anything
    std::vector<SimFault> faults;
};

}  // namespace testing_support
