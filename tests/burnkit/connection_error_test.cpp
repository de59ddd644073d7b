/*
 * Checks the user-facing texts of ConnectionError variants and how serial and I/O errors map onto
 * them. Each variant has a display text, an optional diagnostic code and an optional help text,
 * and these are compared case by case from a table. The conversions are checked through debug
 * text, which spells out nested variant names and fields. The last test shows a converted serial
 * timeout held as an Error: its debug form wraps the timeout in Connection, and its diagnostic
 * code still comes from the inner timeout.
 */
#include <gtest/gtest.h>

#include <string>

#include "burnkit/errors/connection_error.h"
#include "burnkit/errors/error.h"

namespace {

using namespace burnkit;
using serial::ErrorKind;
using serial::IoKind;

// A timeout carries an optional command. With one, the command's name goes between "running" and
// "command"; with nullopt, both the name and its space are dropped.
TEST(ConnectionErrorTexts, TimeoutNamesTheCommandWhenKnown) {
    EXPECT_EQ(display_text(ConnectionError(ConnectionError::Timeout{{CommandType::FlashDeflateData}})),
              "Timeout while running FlashDeflateData command");
    EXPECT_EQ(display_text(ConnectionError(ConnectionError::Timeout{{std::nullopt}})),
              "Timeout while running command");
}

TEST(ConnectionErrorTexts, CodesAndHelp) {
    struct Case {
        ConnectionError error;
        std::string display;
        std::optional<std::string> code;
        std::optional<std::string> help;
    };
    // The framing and oversized-packet cases share this help text; both are problems with a
    // received packet.
    const std::string reset_help =
        "Try hard-resetting the device and try again, if the error persists your rom might be corrupted";
    // ConnectionFailed and DeviceNotFound share one code but have different help.
    // InvalidStubHandshake has neither code nor help. Serial's display text appends the serial
    // error's own description after the colon.
    const Case cases[] = {
        {ConnectionError::Serial{serial::Error::io(IoKind::BrokenPipe, "pipe closed")},
         "IO error while using serial port: pipe closed", "burnkit::serial_error", std::nullopt},
        {ConnectionError::ConnectionFailed{}, "Failed to connect to the device", "burnkit::connection_failed",
         "Ensure that the device is connected and the reset and boot pins are not being held down"},
        {ConnectionError::DeviceNotFound{}, "Serial port not found", "burnkit::connection_failed",
         "Ensure that the device is connected and your host recognizes the serial adapter"},
        {ConnectionError::Timeout{{CommandType::Sync}}, "Timeout while running Sync command", "burnkit::timeout",
         std::nullopt},
        {ConnectionError::FramingError{}, "Received packet has invalid SLIP framing", "burnkit::slip_framing",
         reset_help},
        {ConnectionError::OverSizedPacket{}, "Received packet to large for buffer", "burnkit::oversized_packet",
         reset_help},
        {ConnectionError::InvalidStubHandshake{}, "Invalid stub handshake response received", std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(display_text(c.error), c.display);
        EXPECT_EQ(diagnostic(c.error).code, c.code);
        EXPECT_EQ(diagnostic(c.error).help, c.help);
    }
}

// NoDevice and I/O NotFound both become DeviceNotFound, and I/O TimedOut becomes a timeout with no
// command. Every other kind, including other I/O kinds such as PermissionDenied, is kept whole as
// Serial with its kind and description.
TEST(ConnectionErrorConversion, FromSerialError) {
    const std::pair<serial::Error, std::string> cases[] = {
        {{ErrorKind::NoDevice, IoKind::Other, "no such device"}, "DeviceNotFound"},
        {serial::Error::io(IoKind::NotFound, "missing"), "DeviceNotFound"},
        {serial::Error::io(IoKind::TimedOut, "slow"), "Timeout(TimedOutCommand { command: None })"},
        {{ErrorKind::InvalidInput, IoKind::Other, "bad baud"},
         R"(Serial(Error { kind: InvalidInput, description: "bad baud" }))"},
        {{ErrorKind::Unknown, IoKind::Other, "what"}, R"(Serial(Error { kind: Unknown, description: "what" }))"},
        {serial::Error::io(IoKind::PermissionDenied, "busy"),
         R"(Serial(Error { kind: Io(PermissionDenied), description: "busy" }))"},
    };
    for (const auto& [error, debug] : cases) EXPECT_EQ(debug_text(connection_error_from_serial(error)), debug);
}

// The I/O conversion follows the same mapping. Any I/O kind other than NotFound or TimedOut is
// wrapped as a serial error of kind Io(...) that keeps the original message word for word.
TEST(ConnectionErrorConversion, FromIoError) {
    const std::pair<serial::IoError, std::string> cases[] = {
        {{IoKind::NotFound, "No such file or directory"}, "DeviceNotFound"},
        {{IoKind::TimedOut, "timed out"}, "Timeout(TimedOutCommand { command: None })"},
        {{IoKind::BrokenPipe, "Broken pipe (os error 32)"},
         R"x(Serial(Error { kind: Io(BrokenPipe), description: "Broken pipe (os error 32)" }))x"},
        {{IoKind::Other, "not a terminal"}, R"(Serial(Error { kind: Io(Other), description: "not a terminal" }))"},
    };
    for (const auto& [error, debug] : cases) EXPECT_EQ(debug_text(connection_error_from_io(error)), debug);
}

TEST(ConnectionErrorConversion, BecomesConnectionError) {
    // timed_out() converts like an I/O TimedOut, giving a timeout with no command. diagnostic() on
    // the outer Error reports the inner timeout's code.
    const Error error = connection_error_from_serial(serial::Error::timed_out());
    EXPECT_EQ(debug_text(error), "Connection(Timeout(TimedOutCommand { command: None }))");
    EXPECT_EQ(diagnostic(error).code, "burnkit::timeout");
}

}  // namespace
