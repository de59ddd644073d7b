// The SLIP decoder on a byte stream read in chunks: every frame it delivers, encoded again and decoded,
// gives the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "burnkit/protocol/slip.h"
#include "fuzz/support/replay_port.h"

namespace {

// Hands out the input in chunks of a fixed size, then reports the end of the stream.
class ChunkReader final : public burnkit::ByteReader {
public:
    ChunkReader(std::span<const uint8_t> input, std::size_t chunk) : input_(input), chunk_(std::max<std::size_t>(chunk, 1)) {}
    serial::Result<std::size_t> read(std::span<uint8_t> buffer) override {
        const std::size_t count = std::min({buffer.size(), chunk_, input_.size()});
        std::copy_n(input_.begin(), count, buffer.begin());
        input_ = input_.subspan(count);
        return count;
    }

private:
    std::span<const uint8_t> input_;
    std::size_t chunk_;
};

std::vector<std::vector<uint8_t>> decode_all(std::span<const uint8_t> input, std::size_t chunk) {
    std::vector<std::vector<uint8_t>> frames;
    ChunkReader reader(input, chunk);
    burnkit::SlipDecoder decoder;
    std::vector<uint8_t> frame;
    while (true) {
        burnkit::VectorWriter sink(frame);
        auto decoded = decoder.decode(reader, sink);
        if (decoded) {
            if (*decoded != frame.size()) fuzzing::oracle_failed("a frame's length is not the bytes delivered");
            frames.push_back(std::move(frame));
            frame.clear();
            continue;
        }
        if (decoded.error().kind == burnkit::SlipDecodeError::Kind::EndOfStream) return frames;
        // A framing or size error drops the frame; the decoder goes on with the next one.
        frame.clear();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto [selector, rest] = fuzzing::select(data, size);
    const auto frames = decode_all(rest, selector % 17 + 1);
    for (const auto& frame : frames) {
        std::vector<uint8_t> encoded{burnkit::SLIP_END};
        burnkit::VectorWriter writer(encoded);
        burnkit::SlipEncoder encoder(writer);
        if (!encoder.write(frame)) fuzzing::oracle_failed("a frame could not be encoded");
        encoded.push_back(burnkit::SLIP_END);
        const auto again = decode_all(encoded, encoded.size());
        if (again.size() != 1 || again.front() != frame) fuzzing::oracle_failed("a frame did not decode back");
    }
    return 0;
}
