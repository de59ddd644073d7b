#pragma once

#include <optional>
#include <string>

#include "tavrincomm/enums/dev_conn_type.h"
#include "tavrindevice/device/device_info.h"

namespace tavrindevice {

// The identified record of a port from its serial-number reply line (UTF-8, line end included),
// or nothing when the reply does not parse.
std::optional<DeviceInfo> parse_sn_reply(const tavrincomm::DevConnType& conn_type, std::string reply);

// The firmware version text of a version reply line: "v" and four more bytes, or "unknow".
std::string parse_fw_version(std::string reply);

// The record of a port that gave no reply.
DeviceInfo unidentified_device_info(const tavrincomm::DevConnType& conn_type);

}  // namespace tavrindevice
