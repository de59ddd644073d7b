/*
 * Parses request frames into opcode, checksum and payload, and builds response frames with the
 * loader's status bytes. The header is 8 bytes: a direction byte, the opcode, a 16-bit payload
 * length, then a 32-bit checksum.
 */
#include "tests/support/sim_chip/sim_request.h"

#include "burnkit/protocol/little_endian.h"

namespace testing_support {

namespace {

constexpr std::size_t HEADER_SIZE = 8;
constexpr std::size_t BLOCK_HEADER_SIZE = 16;

}  // namespace

uint32_t SimRequest::word(std::size_t index) const {
    const std::size_t offset = index * 4;
    // A word that would run past the payload reads as 0 rather than failing.
    return payload.size() >= offset + 4 ? burnkit::load_u32(payload, offset) : 0;
}

std::span<const uint8_t> SimRequest::data() const {
    // A payload of 16 bytes or fewer gives empty data.
    return payload.size() > BLOCK_HEADER_SIZE ? std::span<const uint8_t>(payload).subspan(BLOCK_HEADER_SIZE)
                                             : std::span<const uint8_t>();
}

std::optional<SimRequest> parse_sim_request(std::span<const uint8_t> frame) {
    // Direction byte 0 marks a request. Response frames start with 1.
    if (frame.size() < HEADER_SIZE || frame[0] != 0x00) return std::nullopt;
    // The payload length at bytes 2–3 must equal the bytes after the header exactly.
    if (burnkit::load_u16(frame, 2) != frame.size() - HEADER_SIZE) return std::nullopt;
    return SimRequest{static_cast<burnkit::CommandType>(frame[1]), burnkit::load_u32(frame, 4),
                      std::vector<uint8_t>(frame.begin() + HEADER_SIZE, frame.end())};
}

uint32_t sim_block_checksum(std::span<const uint8_t> block) {
    // For example, the block {0x01, 0x02} gives 0xEF ^ 0x01 ^ 0x02 = 0xEC.
    uint8_t checksum = 0xEF;
    for (uint8_t byte : block) checksum ^= byte;
    return checksum;
}

std::vector<uint8_t> sim_response(uint8_t opcode, uint32_t value, uint8_t status, uint8_t error,
                                  std::size_t status_length) {
    std::vector<uint8_t> out{0x01, opcode};
    burnkit::append_u16(out, static_cast<uint16_t>(status_length));
    burnkit::append_u32(out, value);
    out.push_back(status);
    out.push_back(error);
    // Status and error fill the first two status bytes. With status_length 4, two zero bytes
    // follow, and the length field reads 4.
    out.resize(out.size() + status_length - 2, 0);
    return out;
}

}  // namespace testing_support
