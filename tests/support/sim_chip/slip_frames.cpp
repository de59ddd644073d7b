/*
 * Splits a byte span into SLIP-decoded frames by feeding a SpanReader through burnkit's decoder,
 * dropping frames with framing errors and stopping at the first other error.
 */
#include "tests/support/sim_chip/slip_frames.h"

#include <algorithm>

#include "burnkit/protocol/slip.h"

namespace testing_support {

serial::Result<std::size_t> SpanReader::read(std::span<uint8_t> buffer) {
    const std::size_t n = std::min(buffer.size(), bytes_.size());
    std::copy_n(bytes_.begin(), n, buffer.begin());
    // Once the span is used up, every read gives 0 bytes.
    bytes_ = bytes_.subspan(n);
    return n;
}

std::vector<std::vector<uint8_t>> slip_frames(std::span<const uint8_t> bytes) {
    SpanReader reader(bytes);
    burnkit::SlipDecoder decoder;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> frame;
    for (;;) {
        burnkit::VectorWriter sink(frame);
        auto decoded = decoder.decode(reader, sink);
        if (decoded) {
            frames.push_back(std::exchange(frame, {}));
        } else if (decoded.error().kind == burnkit::SlipDecodeError::Kind::FramingError) {
            // Drops the partial bytes of a broken frame so that the next frame starts empty.
            frame.clear();
        } else {
            return frames;
        }
    }
}

}  // namespace testing_support
