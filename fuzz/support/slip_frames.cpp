#include "fuzz/support/slip_frames.h"

#include <algorithm>

#include "burnkit/protocol/slip.h"
#include "fuzz/support/replay_port.h"

namespace fuzzing {

namespace {

// Hands out the bytes in chunks of a fixed size, then reports the end of the stream.
class ChunkReader final : public burnkit::ByteReader {
public:
    ChunkReader(std::span<const uint8_t> bytes, std::size_t chunk) : bytes_(bytes), chunk_(std::max<std::size_t>(chunk, 1)) {}
    serial::Result<std::size_t> read(std::span<uint8_t> buffer) override {
        const std::size_t count = std::min({buffer.size(), chunk_, bytes_.size()});
        std::copy_n(bytes_.begin(), count, buffer.begin());
        bytes_ = bytes_.subspan(count);
        return count;
    }

private:
    std::span<const uint8_t> bytes_;
    std::size_t chunk_;
};

}  // namespace

DecodedFrames decode_frames(std::span<const uint8_t> bytes, std::size_t chunk) {
    DecodedFrames decoded;
    ChunkReader reader(bytes, chunk);
    burnkit::SlipDecoder decoder;
    std::vector<uint8_t> frame;
    while (true) {
        burnkit::VectorWriter sink(frame);
        auto length = decoder.decode(reader, sink);
        if (length) {
            if (*length != frame.size()) oracle_failed("a frame's length is not the bytes delivered");
            decoded.frames.push_back(std::move(frame));
        } else if (length.error().kind == burnkit::SlipDecodeError::Kind::EndOfStream) {
            return decoded;
        } else {
            // The decoder drops the rest of the frame and goes on with the next one.
            ++decoded.dropped;
        }
        frame.clear();
    }
}

}  // namespace fuzzing
