/*
 * Builds Reply values of one or two pieces.
 */
#include "tests/support/sim_device/reply.h"

namespace testing_support {

Reply Reply::line(std::string bytes, common::Clock::Duration delay) {
    return Reply{{ReplyPiece{delay, std::move(bytes)}}};
}

Reply Reply::split(std::string bytes, std::size_t at, common::Clock::Duration gap) {
    // substr throws std::out_of_range when at exceeds the size; the rest is taken out before the
    // resize cuts the bytes.
    std::string rest = bytes.substr(at);
    bytes.resize(at);
    return Reply{{ReplyPiece{{}, std::move(bytes)}, ReplyPiece{gap, std::move(rest)}}};
}

}  // namespace testing_support
