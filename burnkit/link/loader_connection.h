#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "burnkit/protocol/command.h"
#include "burnkit/protocol/command_response.h"
#include "burnkit/protocol/command_type.h"
#include "burnkit/errors/error.h"
#include "serial/io_error.h"
#include "serial/port.h"
#include "serial/usb_port_description.h"
#include "burnkit/protocol/slip.h"
#include "common/clock.h"

namespace burnkit {

// USB product id of the chips' own USB-Serial-JTAG port.
inline constexpr uint16_t USB_SERIAL_JTAG_PID = 0x1001;

// The flasher's link to a chip's ROM loader (or stub) over one owned serial port.
class LoaderConnection {
public:
    using Duration = std::chrono::milliseconds;

    // Takes over the open port; nothing is sent. Waits go through the clock.
    LoaderConnection(std::unique_ptr<serial::Port> port, serial::UsbPortDescription port_info,
                     common::Clock& clock = common::system_clock());

    // Resets the chip into its loader and synchronises (7 attempts of 5 sync tries).
    Result<void> begin();
    // Drives DTR/RTS so that the chip restarts into its ROM loader.
    Result<void> reset_to_flash(bool extra_delay);
    // Runs the operation with the port's time-out temporarily set; a restore failure wins.
    template <class Operation>
    auto with_timeout(Duration timeout, Operation&& operation) -> decltype(operation(*this));
    // Sends the request and waits for its response; the response's value.
    Result<uint32_t> command(const Command& command);
    // The same with the port's time-out set to the request's own for the while.
    Result<uint32_t> command_with_timeout(Duration timeout, const Command& command);
    Result<uint32_t> read_reg(uint32_t address);
    Result<void> write_reg(uint32_t address, uint32_t value, std::optional<uint32_t> mask = std::nullopt);

    // Sends one request without waiting.
    Result<void> write_command(const Command& command);
    // The SLIP-decoded bytes of whole frames, at least min_count of them. Reads end within the port's
    // time-out from now, however long the chip keeps talking.
    Result<std::vector<uint8_t>> read(std::size_t min_count);
    Result<CommandResponse> read_response();

    serial::Port& port() { return *port_; }
    const serial::UsbPortDescription& port_info() const { return port_info_; }
    common::Clock& clock() { return clock_; }

private:
    using Deadline = common::Clock::TimePoint;

    // The port's time-out, which is the running request's own, from now on the link's clock.
    Deadline deadline_from_now();
    Result<std::vector<uint8_t>> read_until(std::size_t min_count, Deadline deadline);
    Result<CommandResponse> read_response_until(Deadline deadline);

    serial::UsbPortDescription port_info_;
    std::unique_ptr<serial::Port> port_;
    SlipDecoder decoder_;
    common::Clock& clock_;
};

template <class Operation>
auto LoaderConnection::with_timeout(Duration timeout, Operation&& operation) -> decltype(operation(*this)) {
    const serial::Timeout previous = port_->timeout();
    if (auto set = port_->set_timeout(timeout); !set) {
        return common::unexpected(Error(connection_error_from_serial(std::move(set).error())));
    }
    auto outcome = operation(*this);
    if (auto restore = port_->set_timeout(previous); !restore) {
        return common::unexpected(Error(connection_error_from_serial(std::move(restore).error())));
    }
    return outcome;
}

// A port failure seen through the reading, writing or draining side, where the port library speaks
// I/O kinds.
serial::IoError io_error_from_serial(serial::Error error);

// Drives the lines so that the chip restarts into its application.
serial::Result<void> reset_after_flash(serial::Port& port, uint16_t pid, common::Clock& clock = common::system_clock());

// The time-out of a request of that type carrying `size` bytes.
std::chrono::milliseconds timeout_for_size(CommandType type, uint32_t size);

}  // namespace burnkit
