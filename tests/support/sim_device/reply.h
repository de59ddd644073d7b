#pragma once

#include <string>
#include <vector>

#include "common/clock.h"

namespace testing_support {

// One piece of a device's answer: its bytes, sent after a pause.
struct ReplyPiece {
    common::Clock::Duration delay{};
    std::string bytes;
};

// What a device sends back for one command, piece by piece; no pieces is silence.
struct Reply {
    std::vector<ReplyPiece> pieces;

    // The bytes at once, or after a pause.
    static Reply line(std::string bytes, common::Clock::Duration delay = {});
    // The bytes in two pieces: the first `at` bytes, then the rest after a gap.
    static Reply split(std::string bytes, std::size_t at, common::Clock::Duration gap);
};

}  // namespace testing_support
