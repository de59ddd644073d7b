#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "burnkit/errors/report.h"
#include "common/result.h"

namespace burnkit {

// The `[connection]` table: the remembered serial port, if any.
struct Connection {
    std::optional<std::string> serial;

    bool operator==(const Connection&) const = default;
};

// One known board: a USB vendor and product id.
struct UsbDevice {
    uint16_t vid = 0;
    uint16_t pid = 0;

    bool operator==(const UsbDevice&) const = default;
};

// The flasher's per-user configuration file and where it lies.
struct Config {
    Connection connection;
    std::vector<UsbDevice> usb_device;
    std::filesystem::path file_path;

    bool operator==(const Config&) const = default;

    // Reads the file at its per-user location; a missing or unreadable file gives the default Config.
    static common::Result<Config, Report> load();
    // Writes a copy of `config` changed by `change` to config.file_path, replacing the file only once
    // the new text is completely written; `config` itself stays as it is.
    static common::Result<void, Report> save_with(const Config& config, const std::function<void(Config&)>& change);
};

}  // namespace burnkit
