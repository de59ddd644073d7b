/*
 * Maps a scan record's Coded type letter to the link's packet format; letters compare
 * case-sensitively, and parse_sn_reply stores them uppercased.
 */
#include "tavrindevice/device/packet_family.h"

namespace tavrindevice {

std::optional<PacketFamily> packet_family(const std::optional<DeviceInfo>& device_info) {
    if (!device_info) return std::nullopt;
    const Coded* coded = std::get_if<Coded>(&device_info->kind);
    if (coded == nullptr) return std::nullopt;
    if (coded->type_letter == "G" || coded->type_letter == "M") return PacketFamily::GM;
    if (coded->type_letter == "S") return PacketFamily::S;
    return std::nullopt;
}

}  // namespace tavrindevice
