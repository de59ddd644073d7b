#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tavrincomm {

// USB facts of a device port as the system lists them.
struct DevUsbPortInfo {
    uint16_t vid = 0;
    uint16_t pid = 0;
    std::optional<std::string> serial_number;
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;

    bool operator==(const DevUsbPortInfo&) const = default;
};

// A USB HID port.
struct UsbHID {
    std::string port_name;
    DevUsbPortInfo info;
    bool operator==(const UsbHID&) const = default;
};

// A USB serial port; the only kind the scan creates.
struct UsbSP {
    std::string port_name;
    DevUsbPortInfo info;
    bool operator==(const UsbSP&) const = default;
};

// A WiFi station link.
struct WiFiSTA {
    std::string wifi_text;
    bool operator==(const WiFiSTA&) const = default;
};

// A WiFi access-point link.
struct WiFiAP {
    std::string wifi_text;
    bool operator==(const WiFiAP&) const = default;
};

// No known connection.
struct Unknown {
    bool operator==(const Unknown&) const = default;
};

// How a device is reached.
using DevConnType = std::variant<UsbHID, UsbSP, WiFiSTA, WiFiAP, Unknown>;

// The one-line structural text form, e.g. UsbSP("COM3", DevUsbPortInfo { vid: 6790, ... }).
std::string to_text(const DevUsbPortInfo& info);
std::string to_text(const DevConnType& conn_type);

// The key of a connection type: its variant name, "_" and its port name or WiFi text.
std::string conn_key(const DevConnType& conn_type);

}  // namespace tavrincomm
