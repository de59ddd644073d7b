#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <zlib.h>

namespace testing_support {

// A streaming zlib decoder, fed one compressed block at a time as a loader receives them.
class SimInflater {
public:
    SimInflater();
    ~SimInflater();
    SimInflater(const SimInflater&) = delete;
    SimInflater& operator=(const SimInflater&) = delete;

    // The bytes that the compressed bytes given so far decode to, beyond those already handed
    // out; nothing when the data is not zlib data or goes on after the end of the stream.
    std::optional<std::vector<uint8_t>> feed(std::span<const uint8_t> compressed);
    // The whole stream, checksum included, has arrived.
    bool finished() const { return finished_; }

private:
    z_stream stream_{};
    bool finished_ = false;
    bool failed_ = false;
};

}  // namespace testing_support
