/*
 * Turns serial and console I/O failures into connection errors, and gives each flasher error its
 * one-line display text. An I/O failure is first rebuilt as a serial error, so both kinds go
 * through the same mapping.
 */
#include "burnkit/cli/pending_errors.h"

namespace burnkit {

ConnectionError connection_error_from_serial(serial::Error error) {
    // A missing device becomes DeviceNotFound whether it is reported as such or as an I/O "not
    // found". Both checks run before the timeout test, so they take priority over it.
    if (error.kind == serial::ErrorKind::NoDevice) return ConnectionError::DeviceNotFound{};
    if (error.kind == serial::ErrorKind::Io && error.io_kind == serial::IoKind::NotFound) {
        return ConnectionError::DeviceNotFound{};
    }
    if (error.is_timeout()) return ConnectionError::Timeout{};
    return ConnectionError::Serial{std::move(error)};
}

ConnectionError connection_error_from_io(IoError error) {
    return connection_error_from_serial(serial::Error::io(error.kind, std::move(error.text)));
}

std::string display_text(const Error& error) {
    struct Visitor {
        std::string operator()(const Error::Connection&) const { return "Error while connecting to device"; }
        std::string operator()(const Error::NoSerial&) const { return "No serial ports could be detected"; }
        std::string operator()(const Error::SerialNotFound& e) const {
            return "The serial port '" + e.name + "' could not be found";
        }
        std::string operator()(const Error::Canceled&) const { return "Canceled by user"; }
    };
    // Each Error kind needs an overload in Visitor, or std::visit fails to compile. The Connection
    // text leaves out the inner connection error.
    return std::visit(Visitor{}, error.kind);
}

}  // namespace burnkit
