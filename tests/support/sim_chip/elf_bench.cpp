/*
 * Builds a simulated board, the synthetic bootloader table and a flasher connected to that board,
 * with the connection's console output captured and thrown away; only a flasher that connected
 * takes the table.
 */
#include "tests/support/sim_chip/elf_bench.h"

#include <gtest/gtest.h>

#include "tests/support/fixtures/captured_stdout.h"
#include "tests/support/fixtures/synthetic_bootloader.h"

namespace testing_support {

namespace {

// Connects without showing the flash-size warning or the stub's announcement.
burnkit::Result<burnkit::Flasher> quietly_connected(SimBoard& board, const burnkit::StubTable* stubs) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // A stub table means connecting at the default speed with the stub loaded from it; without
    // one, the plain connect runs no stub.
    auto flasher = stubs ? board.connect(std::nullopt, true, *stubs) : board.connect();
    captured_stdout();
    testing::internal::GetCapturedStderr();
    return flasher;
}

}  // namespace

ElfBench::ElfBench(burnkit::Chip chip, const SimBoard::Adjust& adjust, const burnkit::StubTable* stubs)
    : board(chip, adjust), bootloaders(bootloader_table_for_all()), flasher(quietly_connected(board, stubs)) {
    if (flasher) flasher->use_bootloaders(bootloaders);
}

}  // namespace testing_support
