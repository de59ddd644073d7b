#pragma once

#include <optional>
#include <string>
#include <variant>

#include "tavrincomm/enums/dev_conn_type.h"

namespace tavrindevice {

// Identity parsed from a serial-number reply.
struct Coded {
    std::string code;
    std::string extra;
    std::string type_letter;
    bool operator==(const Coded&) const = default;
};

// Alternative coded identity (never produced by the scan).
struct CodedAlt {
    std::string code;
    std::string extra;
    std::string type_letter;
    bool operator==(const CodedAlt&) const = default;
};

// No identity (never produced by the scan).
struct Uncoded {
    bool operator==(const Uncoded&) const = default;
};

// What kind of device answered on a port.
using DevKind = std::variant<Coded, CodedAlt, Uncoded>;

// The scan's record of one port.
struct DeviceInfo {
    tavrincomm::DevConnType conn_type;
    DevKind kind;
    std::optional<std::string> aux_text_1;
    std::optional<std::string> aux_text_2;
    std::string device_id;
    std::string device_id_copy;
    std::string prefix;
    std::string conn_key;
    std::string fw_version;
    bool identified = false;

    bool operator==(const DeviceInfo&) const = default;
};

}  // namespace tavrindevice
