#pragma once

#include "burnkit/flasher/flasher.h"
#include "tests/support/sim_chip/sim_board.h"

namespace testing_support {

// A simulated board with a flasher connected to it (quietly) that takes its second-stage bootloaders
// from `bootloaders`: the synthetic one for every ESP32-family chip. With `stubs`, the flasher runs
// the chip's stub from that table.
struct ElfBench {
    explicit ElfBench(burnkit::Chip chip, const SimBoard::Adjust& adjust = nullptr,
                      const burnkit::StubTable* stubs = nullptr);
    ElfBench(const ElfBench&) = delete;
    ElfBench& operator=(const ElfBench&) = delete;

    SimBoard board;
    burnkit::BootloaderTable bootloaders;
    burnkit::Result<burnkit::Flasher> flasher;
};

}  // namespace testing_support
