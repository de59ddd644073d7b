#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "tests/support/sim_chip/sim_inflater.h"
#include "tests/support/sim_chip/sim_rom_error.h"

namespace testing_support {

// A flash or RAM write from its begin request on: what begin announced and how far the blocks got.
struct SimWriteSession {
    enum class Kind { Flash, DeflatedFlash, Ram };

    Kind kind = Kind::Flash;
    uint32_t size = 0;
    uint32_t blocks = 0;
    uint32_t block_size = 0;
    uint32_t offset = 0;
    uint32_t blocks_taken = 0;
    bool ended_short = false;               // RAM writes: a short block was the last one
    uint64_t decoded = 0;                   // deflated writes: bytes written so far
    std::unique_ptr<SimInflater> inflater;  // deflated writes only

    // Why the next block, with this sequence number and length, is refused; nothing when it fits.
    // Plain flash blocks are whole blocks; compressed blocks are whole but for the last; a RAM
    // block may be shorter and then ends the write (which may announce more blocks than it sends).
    std::optional<SimRomError> check_block(uint32_t sequence, std::size_t length) const;
    // Counts a block that was taken.
    void taken(std::size_t length);
    // Where a plain flash or RAM block goes.
    uint64_t block_address(uint32_t sequence) const { return uint64_t{offset} + uint64_t{sequence} * block_size; }
};

}  // namespace testing_support
