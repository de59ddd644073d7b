#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

namespace tavrindevice {

// T L: the device lost packets; it names, in three little-endian bytes, the index to continue after.
struct LostPacketTag {
    std::array<uint8_t, 3> bytes;
    uint64_t index;
    bool operator==(const LostPacketTag&) const = default;
};
// T P: stop sending.
struct PauseTag {
    bool operator==(const PauseTag&) const = default;
};
// T R: send again.
struct ResumeTag {
    bool operator==(const ResumeTag&) const = default;
};
// T O: the transfer is finished.
struct DoneTag {
    bool operator==(const DoneTag&) const = default;
};

// The flow-control tags of an 'S' device.
using DeviceTag = std::variant<LostPacketTag, PauseTag, ResumeTag, DoneTag>;

// The tag of a line that begins with '!'. Nothing for another tag, and for a T L line whose four
// characters after the tag are not Base64 of exactly three bytes.
std::optional<DeviceTag> parse_device_tag(std::span<const uint8_t> line);

}  // namespace tavrindevice
