/*
 * Builds the framed device packets and the four-letter index form that 'G' and 'M' packets carry.
 * Both builders return an empty packet when the link key is empty, and only the 'S' builder reads
 * the key.
 */
#include "tavrincomm/comm/utils.h"

#include "tavrincomm/comm/protocol_constants.h"

namespace tavrincomm {

namespace {

constexpr std::size_t INDEX_LETTERS = 4;
constexpr std::size_t S_INDEX_BYTES = 3;

}  // namespace

std::string index_to_letters(uint64_t index) {
    std::string letters(INDEX_LETTERS, 'A');
    // Fills from the last letter back, dividing by 26 at each step; e.g. index 27 gives AABB, and
    // any digits past the fourth are dropped.
    for (std::size_t i = INDEX_LETTERS; i-- > 0; index /= 26) letters[i] = static_cast<char>('A' + index % 26);
    return letters;
}

std::vector<uint8_t> build_gm_packet(std::span<const uint8_t> link_key, uint64_t index,
                                     std::span<const uint8_t> data) {
    if (link_key.empty()) return {};
    std::vector<uint8_t> packet{'^'};
    const std::string letters = index_to_letters(index);
    packet.insert(packet.end(), letters.begin(), letters.end());
    packet.insert(packet.end(), data.begin(), data.end());
    return packet;
}

std::vector<uint8_t> build_s_packet(std::span<const uint8_t> link_key, uint64_t index,
                                    std::span<const uint8_t> data) {
    if (link_key.empty()) return {};
    std::vector<uint8_t> packet{'#'};
    // Room for the marker, three index bytes, the length byte, the body and the two line-end
    // bytes.
    packet.reserve(data.size() + 7);
    for (std::size_t i = 0; i < S_INDEX_BYTES; ++i) packet.push_back(static_cast<uint8_t>(index >> (8 * i)));
    // The length byte keeps only the low eight bits of the data size.
    packet.push_back(static_cast<uint8_t>(data.size()));
    const uint8_t scramble = link_key.front() ^ S_BODY_MASK;
    for (uint8_t byte : data) packet.push_back(byte ^ scramble);
    packet.push_back('\n');
    packet.push_back('\r');
    return packet;
}

}  // namespace tavrincomm
