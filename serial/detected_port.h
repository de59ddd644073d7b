#pragma once

#include <string>

#include "serial/usb_port_description.h"

namespace serial {

// The type of a listed port; the platform library here tells only USB from untyped.
enum class PortType { Usb, Pci, Bluetooth, Unknown };

// A port as the backend lists it: its name and type, with the USB facts for a USB port.
struct DetectedPort {
    std::string port_name;
    PortType type = PortType::Unknown;
    UsbPortDescription usb;  // empty unless type is Usb

    bool operator==(const DetectedPort&) const = default;
};

}  // namespace serial
