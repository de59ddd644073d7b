/*
 * Checks each incoming write block against what the begin request announced and counts the blocks
 * taken; a caller runs check_block before taken for every block.
 */
#include "tests/support/sim_chip/sim_write_session.h"

namespace testing_support {

std::optional<SimRomError> SimWriteSession::check_block(uint32_t sequence, std::size_t length) const {
    if (sequence != blocks_taken || sequence >= blocks || ended_short) return SimRomError::FailedToAct;
    const bool last = sequence + 1 == blocks;
    bool fits = length == block_size;
    if (kind == Kind::Ram || (kind == Kind::DeflatedFlash && last)) fits = length <= block_size;
    if (!fits) return SimRomError::InvalidMessage;
    return std::nullopt;
}

void SimWriteSession::taken(std::size_t length) {
    ++blocks_taken;
    // Once this is set, check_block refuses every further block.
    if (kind == Kind::Ram && length < block_size) ended_short = true;
}

}  // namespace testing_support
