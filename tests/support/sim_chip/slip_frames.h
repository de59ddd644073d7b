#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "burnkit/protocol/byte_stream.h"

namespace testing_support {

// Reads a byte span; its end is the end of the stream.
class SpanReader final : public burnkit::ByteReader {
public:
    explicit SpanReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    serial::Result<std::size_t> read(std::span<uint8_t> buffer) override;

private:
    std::span<const uint8_t> bytes_;
};

// The decoded SLIP frames in a byte stream; broken frames are left out.
std::vector<std::vector<uint8_t>> slip_frames(std::span<const uint8_t> bytes);

}  // namespace testing_support
