#include "tests/support/sim_chip/sim_write_session.h"

namespace testing_support {

std::optional<SimRomError> SimWriteSession::check_block(uint32_t sequence, std::size_t length) const {
    if (sequence != blocks_taken || sequence >= blocks || length > block_size) return SimRomError::FailedToAct;
    const bool last = sequence + 1 == blocks;
    const bool whole = length == block_size;
    switch (kind) {
        case Kind::Flash:
            if (!whole) return SimRomError::FailedToAct;
            break;
        case Kind::DeflatedFlash:
            if (!last && !whole) return SimRomError::FailedToAct;
            break;
        case Kind::Ram:
            break;
    }
    return std::nullopt;
}

}  // namespace testing_support
