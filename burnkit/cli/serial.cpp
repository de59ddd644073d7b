/*
 * Picks the serial port to connect through. The backend's list is narrowed to USB and untyped
 * ports. A port named by the request or the configuration is looked up by case-insensitive name.
 * Otherwise the operator confirms the only port or selects one from labelled entries. Console
 * failures become connection errors, and a declined prompt becomes Canceled; a newly chosen USB
 * port that is not known may be added to the configuration's device list.
 */
#include "burnkit/cli/serial.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#include "common/unicode_case.h"
#include "common/console.h"

namespace burnkit {

namespace {

// Vendor and product id pairs counted as known alongside the configured list.
constexpr UsbDevice COMMON_BOARDS[] = {{0x10C4, 0xEA60}, {0x1A86, 0x7523}};

// The USB description of a listed port; empty for an untyped port.
serial::UsbPortDescription description_of(const serial::DetectedPort& port) {
    // Non-USB ports get a default description, so the confirmation question shows no product text
    // for them.
    return port.type == serial::PortType::Usb ? port.usb : serial::UsbPortDescription{};
}

Error console_failure(serial::IoError error) {
    // Routing through connection_error_from_io applies its mapping, so a console I/O "not found"
    // becomes DeviceNotFound.
    return Error::Connection{connection_error_from_io(std::move(error))};
}

// A port chosen on the console, and whether it is a known board (which is never remembered).
struct Choice {
    serial::DetectedPort port;
    bool known;
};

Result<Choice> confirm_single_port(const serial::DetectedPort& port, const Config& config, Prompt& prompt) {
    const serial::UsbPortDescription description = description_of(port);
    // A single port that is already known is taken without asking.
    if (usb_device_list_contains(config.usb_device, description)) return Choice{port, true};
    const std::string question = description.product
                                     ? fmt::format("Use serial port '{}' - {}?", port.port_name, *description.product)
                                     : fmt::format("Use serial port '{}'?", port.port_name);
    auto answer = prompt.confirm(question);
    if (!answer) return common::unexpected(console_failure(std::move(answer).error()));
    // No answer counts as cancellation, while an answer of no reports the port as not found under
    // its own name.
    if (!*answer) return common::unexpected(Error(Error::Canceled{}));
    if (!**answer) return common::unexpected(Error(Error::SerialNotFound{port.port_name}));
    return Choice{port, false};
}

Result<Choice> select_port(const std::vector<serial::DetectedPort>& ports, const Config& config, Prompt& prompt) {
    common::print_out(fmt::format(
        "Detected {} serial ports. Ports which match a known common dev board are highlighted.\n\n", ports.size()));
    auto index = prompt.select(serial_port_labels(ports, config.usb_device, console_supports_styling()));
    if (!index) return common::unexpected(console_failure(std::move(index).error()));
    if (!*index) return common::unexpected(Error(Error::Canceled{}));
    // at throws std::out_of_range if the prompt returns an index past the end of the list.
    const serial::DetectedPort& port = ports.at(**index);
    // known can be true only for USB ports.
    const bool known = port.type == serial::PortType::Usb && usb_device_list_contains(config.usb_device, port.usb);
    return Choice{port, known};
}

Result<Choice> choose_on_console(const std::vector<serial::DetectedPort>& ports, const Config& config,
                                 Prompt& prompt) {
    if (ports.empty()) return common::unexpected(Error(Error::NoSerial{}));
    // Zero ports fail with NoSerial, one port is confirmed, and two or more are selected from.
    if (ports.size() == 1) return confirm_single_port(ports.front(), config, prompt);
    return select_port(ports, config, prompt);
}

// Offers to remember a chosen USB board that is not known yet; a failed save is reported and passed over.
Result<void> offer_to_remember(const serial::DetectedPort& port, const Config& config, Prompt& prompt) {
    auto answer = prompt.confirm("Remember this serial port for future use?");
    if (!answer) return common::unexpected(console_failure(std::move(answer).error()));
    // Anything but an explicit yes, including no answer, leaves the configuration untouched and is
    // not an error.
    if (*answer != std::optional<bool>(true)) return {};
    const UsbDevice device{port.usb.vid, port.usb.pid};
    // save_with gets a lambda that appends the pair. A failed save only prints a message, and the
    // chosen port is still returned.
    auto saved = Config::save_with(config, [&](Config& changed) { changed.usb_device.push_back(device); });
    if (!saved) {
        common::print_err(fmt::format("Failed to save config {}\n", display_text(saved.error())));
    }
    return {};
}

}  // namespace

Result<serial::DetectedPort> get_serial_port_info(const ConnectRequest& request, const Config& config,
                                                  serial::Backend& backend, Prompt& prompt) {
    auto listed = backend.list_ports();
    // A failed listing is treated as an empty list, so it surfaces later as NoSerial or
    // SerialNotFound rather than as a backend error.
    std::vector<serial::DetectedPort> ports = listed ? std::move(*listed) : std::vector<serial::DetectedPort>{};
    keep_usable_ports(ports);

    // A port named in the request overrides the configured one. Neither path prompts or offers to
    // remember.
    if (request.port) return find_serial_port(ports, *request.port);
    if (config.connection.serial) return find_serial_port(ports, *config.connection.serial);

    auto choice = choose_on_console(ports, config, prompt);
    RETURN_IF_ERROR(choice);
    // Only a USB port that is neither configured nor a common board is offered for remembering.
    if (choice->port.type == serial::PortType::Usb && !choice->known) {
        auto remembered = offer_to_remember(choice->port, config, prompt);
        RETURN_IF_ERROR(remembered);
    }
    return std::move(choice->port);
}

Result<serial::DetectedPort> find_serial_port(const std::vector<serial::DetectedPort>& ports, const std::string& name) {
    // Both sides are fully lower-cased, so "COM3" matches "com3". The first match in list order is
    // returned, and the error keeps the name as given.
    const std::string wanted = common::unicode_lower(name);
    const auto found = std::find_if(ports.begin(), ports.end(), [&](const serial::DetectedPort& port) {
        return common::unicode_lower(port.port_name) == wanted;
    });
    if (found == ports.end()) return common::unexpected(Error(Error::SerialNotFound{name}));
    return *found;
}

void keep_usable_ports(std::vector<serial::DetectedPort>& ports) {
    std::erase_if(ports, [](const serial::DetectedPort& port) {
        // std::erase_if keeps the remaining ports in their listed order.
        return port.type != serial::PortType::Usb && port.type != serial::PortType::Unknown;
    });
}

bool usb_device_list_contains(const std::vector<UsbDevice>& devices, const serial::UsbPortDescription& port) {
    const UsbDevice pair{port.vid, port.pid};
    return std::find(devices.begin(), devices.end(), pair) != devices.end() ||
           std::find(std::begin(COMMON_BOARDS), std::end(COMMON_BOARDS), pair) != std::end(COMMON_BOARDS);
}

std::vector<std::string> serial_port_labels(const std::vector<serial::DetectedPort>& ports,
                                            const std::vector<UsbDevice>& devices, bool styled) {
    std::vector<std::string> labels;
    for (const serial::DetectedPort& port : ports) {
        // Non-USB entries, which are the untyped ones after keep_usable_ports, show just the name
        // and are never bold.
        if (port.type != serial::PortType::Usb) {
            labels.push_back(port.port_name);
            continue;
        }
        const bool bold = styled && usb_device_list_contains(devices, port.usb);
        // ANSI bold and reset sequences wrap only the name, so any product text after it stays
        // plain. For example, a known port /dev/ttyUSB0 with product P shows a bold "/dev/ttyUSB0"
        // followed by " - P".
        std::string label = bold ? "\x1b[1m" + port.port_name + "\x1b[0m" : port.port_name;
        if (port.usb.product) label += " - " + *port.usb.product;
        labels.push_back(std::move(label));
    }
    return labels;
}

bool console_supports_styling() {
    const char* term = std::getenv("TERM");
    // A "dumb" TERM, or a standard error that is not a terminal, gets plain labels; an unset TERM
    // still counts as styled.
    return isatty(STDERR_FILENO) == 1 && (term == nullptr || std::string_view(term) != "dumb");
}

}  // namespace burnkit
