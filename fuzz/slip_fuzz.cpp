// The SLIP decoder on a byte stream read in chunks: every frame it delivers, encoded again and decoded,
// gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "burnkit/protocol/slip.h"
#include "fuzz/support/replay_port.h"
#include "fuzz/support/slip_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto [selector, rest] = fuzzing::select(data, size);
    for (const auto& frame : fuzzing::decode_frames(rest, selector % 17 + 1).frames) {
        std::vector<uint8_t> encoded{burnkit::SLIP_END};
        burnkit::VectorWriter writer(encoded);
        burnkit::SlipEncoder encoder(writer);
        if (!encoder.write(frame)) fuzzing::oracle_failed("a frame could not be encoded");
        encoded.push_back(burnkit::SLIP_END);
        const auto again = fuzzing::decode_frames(encoded, encoded.size());
        if (again.frames.size() != 1 || again.frames.front() != frame || again.dropped != 0) {
            fuzzing::oracle_failed("a frame did not decode back");
        }
    }
    return 0;
}
