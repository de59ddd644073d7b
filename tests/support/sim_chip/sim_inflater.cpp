/*
 * Wraps a zlib inflate stream so that compressed blocks can be decoded one at a time, keeping
 * finished and failed flags across calls.
 */
#include "tests/support/sim_chip/sim_inflater.h"

#include <array>

#include "common/broken_assumption.h"

namespace testing_support {

SimInflater::SimInflater() {
    common::assume(inflateInit(&stream_) == Z_OK, "zlib sets up a decoder");
}

SimInflater::~SimInflater() { inflateEnd(&stream_); }

std::optional<std::vector<uint8_t>> SimInflater::feed(std::span<const uint8_t> compressed) {
    // A failure sticks, so later calls also give nothing. Any non-empty input after the stream's
    // end fails too.
    if (failed_ || (finished_ && !compressed.empty())) {
        failed_ = true;
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    std::array<uint8_t, 16384> chunk{};
    // zlib declares next_in as non-const, but inflate only reads from it.
    stream_.next_in = const_cast<Bytef*>(compressed.data());
    stream_.avail_in = static_cast<uInt>(compressed.size());
    while (!finished_) {
        stream_.next_out = chunk.data();
        stream_.avail_out = static_cast<uInt>(chunk.size());
        const int status = inflate(&stream_, Z_NO_FLUSH);
        // Only the part of the chunk that inflate filled is appended.
        out.insert(out.end(), chunk.begin(), chunk.end() - stream_.avail_out);
        if (status == Z_STREAM_END) {
            finished_ = true;
        } else if (status == Z_BUF_ERROR || (status == Z_OK && stream_.avail_in == 0 && stream_.avail_out != 0)) {
            break;  // everything given so far is decoded; the rest of the stream comes later
        } else if (status != Z_OK) {
            failed_ = true;
            return std::nullopt;
        }
    }
    // Bytes left over in the same block after the stream's end count as data past the end.
    if (finished_ && stream_.avail_in != 0) {
        failed_ = true;
        return std::nullopt;
    }
    return out;
}

}  // namespace testing_support
