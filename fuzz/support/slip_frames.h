#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fuzzing {

// The frames a SLIP decoder delivers from bytes read `chunk` at a time, and how many frames it dropped
// for framing or size errors.
struct DecodedFrames {
    std::vector<std::vector<uint8_t>> frames;
    std::size_t dropped = 0;
};

DecodedFrames decode_frames(std::span<const uint8_t> bytes, std::size_t chunk);

}  // namespace fuzzing
