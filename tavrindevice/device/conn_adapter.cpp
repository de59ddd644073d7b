/*
 * Scans the USB serial ports for devices and identifies each one through short command-and-reply
 * exchanges. scan_devices walks the listed ports while holding the list's lock. scan_port asks
 * each port for its serial number and, for coded devices of type letter S, G or M, also for its
 * firmware version. It stores every result in the map under the port's connection key. probe_port
 * opens a throwaway link on the system clock for each command, and query_device does the exchange,
 * accepting only UTF-8 replies.
 */
#include "tavrindevice/device/conn_adapter.h"

#include <memory>

#include "common/clock.h"
#include "common/utf8.h"
#include "tavrindevice/device/conn_usb_adapter.h"
#include "tavrindevice/device/device_identity.h"
#include "tavrindevice/device/port_listing.h"

namespace tavrindevice {

namespace {

// The version command for a type letter, if the device has one.
const std::string* version_command(const DeviceInfo& info, const std::array<std::string, 2>& fv_commands) {
    const auto* coded = std::get_if<Coded>(&info.kind);
    if (coded == nullptr) return nullptr;
    if (coded->type_letter == "S") return &fv_commands[0];
    if (coded->type_letter == "G" || coded->type_letter == "M") return &fv_commands[1];
    return nullptr;
}

void scan_port(serial::Backend& backend, const tavrincomm::DevConnType& entry, const std::string& sn_command,
               const std::array<std::string, 2>& fv_commands, std::chrono::nanoseconds timeout, DeviceMap& found) {
    std::optional<std::string> sn_reply = probe_port(backend, entry, sn_command, timeout);
    // A port that does not answer still gets a record, marked unidentified.
    if (!sn_reply) {
        DeviceInfo info = unidentified_device_info(entry);
        std::string key = info.conn_key;
        found.insert_or_assign(std::move(key), std::move(info));
        return;
    }
    std::optional<DeviceInfo> info = parse_sn_reply(entry, std::move(*sn_reply));
    // A reply that does not parse leaves the port out of the map.
    if (!info) return;
    found.insert_or_assign(info->conn_key, *info);

    // Starts as an empty reply, so a device without a version command still has its version parsed
    // from empty text and stored.
    std::optional<std::string> fv_reply = std::string();
    if (const std::string* command = version_command(*info, fv_commands)) {
        fv_reply = probe_port(backend, entry, *command, timeout);
    }
    // A version command that gets no reply keeps the record stored above, which has no version.
    if (!fv_reply) return;
    info->fw_version = parse_fw_version(std::move(*fv_reply));
    std::string key = info->conn_key;
    found.insert_or_assign(std::move(key), std::move(*info));
}

}  // namespace

DeviceMap scan_devices(serial::Backend& backend, const std::string& sn_command,
                       const std::array<std::string, 2>& fv_commands, std::chrono::nanoseconds timeout) {
    DeviceMap found;
    auto list = std::make_shared<SharedPortList>();
    spawn_port_listing(backend, timeout, list);
    std::lock_guard lock(list->mutex);
    for (const tavrincomm::DevConnType& entry : list->ports) {
        scan_port(backend, entry, sn_command, fv_commands, timeout, found);
    }
    return found;
}

std::optional<std::string> probe_port(serial::Backend& backend, const tavrincomm::DevConnType& conn_type,
                                      const std::string& command, std::chrono::nanoseconds timeout) {
    // Only USB serial ports are probed; any other kind answers nothing.
    if (!std::holds_alternative<tavrincomm::UsbSP>(conn_type)) return std::nullopt;
    auto created = ConnUsbAdapter::create(backend, common::system_clock(), conn_type, std::nullopt);
    if (!created) return std::nullopt;
    std::unique_ptr<ConnAdapter> link = std::move(created).value();
    std::optional<std::string> reply = query_device(*link, command, timeout);
    (void)link->close();
    return reply;
}

std::optional<std::string> query_device(ConnAdapter& link, const std::string& command,
                                        std::chrono::nanoseconds timeout) {
    if (!link.check_connection()) return std::nullopt;
    const auto* bytes = reinterpret_cast<const uint8_t*>(command.data());
    auto line = link.send_and_read(std::span<const uint8_t>(bytes, command.size()), timeout);
    if (!line) return std::nullopt;
    std::string text(line->begin(), line->end());
    if (!common::is_utf8(text)) return std::nullopt;
    return text;
}

}  // namespace tavrindevice
