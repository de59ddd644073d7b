#pragma once

#include <string>
#include <vector>

#include "burnkit/cli/config/config.h"
#include "burnkit/cli/connect_request.h"
#include "burnkit/cli/console/prompt.h"
#include "burnkit/errors/error.h"
#include "serial/backend.h"

namespace burnkit {

// The port to connect through: the one the request names, else the remembered one, else the operator's
// choice among the listed USB and untyped ports. After a choice of a USB port that is no known board the
// operator may have it remembered in the configuration file.
Result<serial::DetectedPort> get_serial_port_info(const ConnectRequest& request, const Config& config,
                                                  serial::Backend& backend, Prompt& prompt);

// The listed port whose name equals `name` when both are lower-cased; SerialNotFound with `name` otherwise.
Result<serial::DetectedPort> find_serial_port(const std::vector<serial::DetectedPort>& ports, const std::string& name);

// Keeps the USB and untyped ports, in order; PCI and Bluetooth ports are dropped.
void keep_usable_ports(std::vector<serial::DetectedPort>& ports);

// True when the port's vendor and product id are in the configured list or are one of the common boards
// (10C4:EA60, 1A86:7523).
bool usb_device_list_contains(const std::vector<UsbDevice>& devices, const serial::UsbPortDescription& port);

// One label per port for the selection list: the name (bold for known boards when `styled`), then
// " - " and the product text where the port has one.
std::vector<std::string> serial_port_labels(const std::vector<serial::DetectedPort>& ports,
                                            const std::vector<UsbDevice>& devices, bool styled);

// True when standard error is a terminal that takes styling.
bool console_supports_styling();

}  // namespace burnkit
