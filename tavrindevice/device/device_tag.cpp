/*
 * Parses the '!'-prefixed flow-control lines of an 'S' device into a DeviceTag; only a T L line
 * carries data, a lost-packet index in the four Base64 characters after the tag.
 */
#include "tavrindevice/device/device_tag.h"

#include <string_view>

#include "common/base64.h"

namespace tavrindevice {

namespace {

constexpr std::size_t TAG_END = 3;
constexpr std::size_t LOST_INDEX_CHARS = 4;

std::optional<DeviceTag> lost_packet(std::span<const uint8_t> line) {
    if (line.size() < TAG_END + LOST_INDEX_CHARS) return std::nullopt;
    const auto chars = line.subspan(TAG_END, LOST_INDEX_CHARS);
    const auto decoded = common::base64_decode({reinterpret_cast<const char*>(chars.data()), chars.size()});
    if (!decoded || decoded->size() != 3) return std::nullopt;
    const auto& b = *decoded;
    // Little-endian: bytes {1, 2, 0} give index 1 + 2·256 = 513.
    return LostPacketTag{{b[0], b[1], b[2]}, b[0] + 256u * b[1] + 65536u * b[2]};
}

}  // namespace

std::optional<DeviceTag> parse_device_tag(std::span<const uint8_t> line) {
    if (line.size() < TAG_END || line[0] != '!') return std::nullopt;
    // The length check above guarantees the two tag bytes exist; what follows them is not checked.
    const std::string_view tag(reinterpret_cast<const char*>(line.data()) + 1, 2);
    if (tag == "TL") return lost_packet(line);
    if (tag == "TP") return PauseTag{};
    if (tag == "TR") return ResumeTag{};
    if (tag == "TO") return DoneTag{};
    return std::nullopt;
}

}  // namespace tavrindevice
