#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tavrincomm {

// Four letters, most significant first: the index's base-26 digits with 'A' = 0, modulo 26^4.
std::string index_to_letters(uint64_t index);

// The packet of 'G' and 'M' devices: '^', the index's letters, the data. Empty without a link key.
std::vector<uint8_t> build_gm_packet(std::span<const uint8_t> link_key, uint64_t index, std::span<const uint8_t> data);

// The packet of 'S' devices: '#', the index (three bytes, little-endian), the length byte, the data
// scrambled with the key's first byte and the body mask, LF CR. Empty without a link key.
std::vector<uint8_t> build_s_packet(std::span<const uint8_t> link_key, uint64_t index, std::span<const uint8_t> data);

}  // namespace tavrincomm
