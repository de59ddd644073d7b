/*
 * Turns a connect request into a connected flasher. The port is chosen from the request, the
 * configuration and the operator, then opened through the serial backend and handed to the flasher
 * with its USB facts. The flasher then reports write progress on the console. Each failing step
 * returns early as a report, so later steps run only on an open port.
 */
#include "burnkit/cli/connect.h"

#include <fmt/format.h>

#include "burnkit/cli/console/segment_progress_bar.h"
#include "burnkit/cli/open_serial_port_context.h"
#include "burnkit/cli/serial.h"
#include "common/broken_assumption.h"
#include "common/console.h"

namespace burnkit {

namespace {

constexpr uint32_t OPEN_BAUD = 115200;

// The USB facts handed to the flasher; the chooser lets only USB and untyped ports through.
serial::UsbPortDescription port_description(const serial::DetectedPort& port) {
    // Untyped ports still connect, with an empty USB description and a printed note.
    switch (port.type) {
        case serial::PortType::Usb:
            return port.usb;
        case serial::PortType::Unknown:
            common::print_out("The matched serial port is not a USB port; its type is unknown\n");
            return {};
        case serial::PortType::Pci:
        case serial::PortType::Bluetooth:
            break;
    }
    // Reached only for PCI or Bluetooth ports, which the port chooser is expected to exclude.
    common::broken_assumption("a PCI or Bluetooth serial port got past the port filter");
}

Result<std::unique_ptr<serial::Port>> open_port(serial::Backend& backend, const std::string& name) {
    // Backend errors become connection errors here; open_serial_port_context then adds the port
    // name.
    return backend.open(name, OPEN_BAUD, serial::Timeout(0)).transform_error([](serial::Error error) {
        return Error(connection_error_from_serial(std::move(error)));
    });
}

}  // namespace

ReportResult<Flasher> connect(const ConnectRequest& request, const Config& config, serial::Backend& backend,
                              Prompt& prompt, common::Clock& clock) {
    auto chosen = get_serial_port_info(request, config, backend, prompt);
    if (!chosen) return common::unexpected(Report(std::move(chosen).error()));
    const serial::DetectedPort& port = *chosen;
    common::print_out(fmt::format("Serial port: {}\nConnecting...\n\n", port.port_name));

    auto serial_port = open_serial_port_context(open_port(backend, port.port_name), port.port_name);
    RETURN_IF_ERROR(serial_port);

    // flash_baud is the rate to switch to once connected; the port itself opens at OPEN_BAUD.
    auto flasher =
        Flasher::connect(std::move(*serial_port), port_description(port), request.flash_baud, request.load_stub, clock);
    if (!flasher) return common::unexpected(Report(std::move(flasher).error()));
    flasher->show_progress_on(std::make_unique<SegmentProgressBar>());
    return std::move(*flasher);
}

}  // namespace burnkit
