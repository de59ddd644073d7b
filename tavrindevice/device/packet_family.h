#pragma once

#include <optional>

#include "tavrindevice/device/device_info.h"

namespace tavrindevice {

// The packet formats a device speaks, chosen by its one-byte type letter: 'G' and 'M', or 'S'.
enum class PacketFamily { GM, S };

// Nothing for a link without a scan record, an identity other than Coded, or any other type letter.
std::optional<PacketFamily> packet_family(const std::optional<DeviceInfo>& device_info);

}  // namespace tavrindevice
