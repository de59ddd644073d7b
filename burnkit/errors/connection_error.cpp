/*
 * Turns each kind of link failure into a display text, debug form, diagnostic and cause, using one
 * describe overload per kind that the public functions reach by visiting the variant. Each public
 * call builds all four facts and keeps one. The file also renders timed-out commands and
 * serial-port errors. It maps serial and I/O errors onto link failures, giving missing devices and
 * timeouts their own kinds.
 */
#include "burnkit/errors/connection_error.h"

#include "burnkit/errors/debug_form.h"
#include "burnkit/errors/error_facts.h"
#include "common/debug_quote.h"

namespace burnkit {

namespace {

// Both the framing failure and the oversized-packet failure give this help.
constexpr const char* RESET_HELP =
    "Try hard-resetting the device and try again, if the error persists your rom might be corrupted";

ErrorFacts describe(const ConnectionError::Serial& e) {
    // Only the serial kind names a cause: the serial error held inside this variant, so the
    // pointer stays valid as long as the ConnectionError does.
    return {"IO error while using serial port: " + e.error.description, debug_tuple("Serial", debug_text(e.error)),
            {.code = "burnkit::serial_error"}, ErrorCause{&e.error}};
}

ErrorFacts describe(const ConnectionError::ConnectionFailed&) {
    return {"Failed to connect to the device", "ConnectionFailed",
            {.code = "burnkit::connection_failed",
             .help = "Ensure that the device is connected and the reset and boot pins are not being held down"}};
}

ErrorFacts describe(const ConnectionError::DeviceNotFound&) {
    return {"Serial port not found", "DeviceNotFound",
            {.code = "burnkit::connection_failed",
             .help = "Ensure that the device is connected and your host recognizes the serial adapter"}};
}

ErrorFacts describe(const ConnectionError::Timeout& e) {
    // The command's text ends in a blank when there is a command. A timed-out FlashDeflateData
    // reads "Timeout while running FlashDeflateData command", and a timeout with no command reads
    // "Timeout while running command".
    return {"Timeout while running " + display_text(e.command) + "command",
            debug_tuple("Timeout", debug_text(e.command)), {.code = "burnkit::timeout"}};
}

ErrorFacts describe(const ConnectionError::FramingError&) {
    return {"Received packet has invalid SLIP framing", "FramingError",
            {.code = "burnkit::slip_framing", .help = RESET_HELP}};
}

ErrorFacts describe(const ConnectionError::OverSizedPacket&) {
    return {"Received packet to large for buffer", "OverSizedPacket",
            {.code = "burnkit::oversized_packet", .help = RESET_HELP}};
}

ErrorFacts describe(const ConnectionError::InvalidStubHandshake&) {
    return {"Invalid stub handshake response received", "InvalidStubHandshake"};
}

ErrorFacts describe(const ConnectionError& error) {
    return std::visit([](const auto& kind) { return describe(kind); }, error.kind);
}

// Both converters use this for timeouts, so a timeout that comes from the port never names the
// request that was running.
ConnectionError timed_out() { return ConnectionError::Timeout{TimedOutCommand{std::nullopt}}; }

}  // namespace

std::string display_text(const TimedOutCommand& command) {
    // The trailing blank lets the caller put the name straight before its next word.
    return command.command ? std::string(debug_name(*command.command)) + " " : std::string();
}

std::string debug_text(const TimedOutCommand& command) {
    // With no command this gives "TimedOutCommand { command: None }".
    return debug_record(
        "TimedOutCommand",
        {{"command", debug_optional(command.command, [](CommandType type) { return std::string(debug_name(type)); })}});
}

std::string display_text(const ConnectionError& error) { return describe(error).display; }
std::string debug_text(const ConnectionError& error) { return describe(error).debug; }
std::optional<ErrorCause> cause(const ConnectionError& error) { return describe(error).cause; }
Diagnostic diagnostic(const ConnectionError& error) { return describe(error).diagnostic; }

std::string display_text(const serial::Error& error) { return error.description; }

std::string debug_text(const serial::Error& error) {
    return debug_record("Error", {{"kind", serial::error_kind_text(error)},
                                  {"description", common::debug_quote(error.description)}});
}

ConnectionError connection_error_from_serial(serial::Error error) {
    // A port with no device and an I/O not-found error both become DeviceNotFound, so a missing
    // adapter gets one message either way.
    if (error.kind == serial::ErrorKind::NoDevice) return ConnectionError::DeviceNotFound{};
    // The I/O kind is checked only when the error itself is of I/O kind.
    if (error.kind == serial::ErrorKind::Io) {
        if (error.io_kind == serial::IoKind::NotFound) return ConnectionError::DeviceNotFound{};
        if (error.io_kind == serial::IoKind::TimedOut) return timed_out();
    }
    return ConnectionError::Serial{std::move(error)};
}

ConnectionError connection_error_from_io(serial::IoError error) {
    if (error.kind == serial::IoKind::NotFound) return ConnectionError::DeviceNotFound{};
    if (error.kind == serial::IoKind::TimedOut) return timed_out();
    // Rebuilds a serial error of I/O kind from the I/O error's kind and text, so it is reported
    // like any other port error.
    return ConnectionError::Serial{serial::Error::io(error.kind, std::move(error.text))};
}

}  // namespace burnkit
