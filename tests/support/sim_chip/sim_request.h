#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "burnkit/protocol/command_type.h"

namespace testing_support {

// One request as the simulated loader reads it from a decoded frame.
struct SimRequest {
    burnkit::CommandType type = burnkit::CommandType::Unknown;  // the opcode, also one outside the enumeration
    uint32_t checksum = 0;
    std::vector<uint8_t> payload;

    // The payload's index-th little-endian word; 0 past its end.
    uint32_t word(std::size_t index) const;
    // Data requests: the block's sequence number.
    uint32_t sequence() const { return word(1); }
    // Data requests: the bytes after the 16-byte block header.
    std::span<const uint8_t> data() const;
};

// The request in a frame; nothing when the frame is not one (too short, not a request, or a
// length field that disagrees with the frame), as garbled bytes would give.
std::optional<SimRequest> parse_sim_request(std::span<const uint8_t> frame);

// The checksum a data request carries for its block: 0xEF folded with every byte by XOR.
uint32_t sim_block_checksum(std::span<const uint8_t> block);

// A response frame's bytes: direction 1, the opcode, the length, the value, then status and
// error followed by zeros up to status_length bytes.
std::vector<uint8_t> sim_response(uint8_t opcode, uint32_t value, uint8_t status, uint8_t error,
                                  std::size_t status_length);

}  // namespace testing_support
