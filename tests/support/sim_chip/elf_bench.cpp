#include "tests/support/sim_chip/elf_bench.h"

#include <gtest/gtest.h>

#include "tests/support/fixtures/synthetic_bootloader.h"

namespace testing_support {

namespace {

// Connects without showing the flash-size warning.
burnkit::Result<burnkit::Flasher> quietly_connected(SimBoard& board) {
    testing::internal::CaptureStderr();
    auto flasher = board.connect();
    testing::internal::GetCapturedStderr();
    return flasher;
}

}  // namespace

ElfBench::ElfBench(burnkit::Chip chip, const SimBoard::Adjust& adjust)
    : board(chip, adjust), bootloaders(bootloader_table_for_all()), flasher(quietly_connected(board)) {
    if (flasher) flasher->use_bootloaders(bootloaders);
}

}  // namespace testing_support
