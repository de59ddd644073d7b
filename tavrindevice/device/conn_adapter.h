#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>

#include "serial/backend.h"
#include "tavrincomm/enums/dev_conn_type.h"
#include "tavrindevice/device/conn_adapter_interface.h"
#include "tavrindevice/device/device_info.h"

namespace tavrindevice {

// The scan's result: one record per port, under the port's connection key; no defined order.
using DeviceMap = std::unordered_map<std::string, DeviceInfo>;

// Lists the USB serial ports and identifies the device on each: `sn_command` to every port, then
// `fv_commands[0]` to devices of type letter S and `fv_commands[1]` to G and M. The time-out is
// passed along and not applied: each reply must come within one read of the link's own time-out.
DeviceMap scan_devices(serial::Backend& backend, const std::string& sn_command,
                       const std::array<std::string, 2>& fv_commands, std::chrono::nanoseconds timeout);

// Opens a link to the port, sends the command, and closes it again: the reply line, if any.
std::optional<std::string> probe_port(serial::Backend& backend, const tavrincomm::DevConnType& conn_type,
                                      const std::string& command, std::chrono::nanoseconds timeout);

// The probe's talk on an open link: the reply line as UTF-8 text (line end included), if any.
std::optional<std::string> query_device(ConnAdapter& link, const std::string& command,
                                        std::chrono::nanoseconds timeout);

}  // namespace tavrindevice
