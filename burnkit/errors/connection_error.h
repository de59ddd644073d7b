#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "burnkit/protocol/command_type.h"
#include "burnkit/errors/diagnostic.h"
#include "serial/io_error.h"
#include "serial/error.h"

namespace burnkit {

// The request that timed out; absent outside any request.
struct TimedOutCommand {
    std::optional<CommandType> command;
};

// "FlashDeflateData " (name and one blank), or nothing.
std::string display_text(const TimedOutCommand& command);
std::string debug_text(const TimedOutCommand& command);

// A failure of the link to the chip.
class ConnectionError {
public:
    struct Serial {
        serial::Error error;
    };
    struct ConnectionFailed {};
    struct DeviceNotFound {};
    struct Timeout {
        TimedOutCommand command;
    };
    struct FramingError {};
    struct OverSizedPacket {};
    struct InvalidStubHandshake {};

    using Kind = std::variant<Serial, ConnectionFailed, DeviceNotFound, Timeout, FramingError, OverSizedPacket,
                              InvalidStubHandshake>;

    template <class K>
        requires std::is_constructible_v<Kind, K&&> && (!std::is_same_v<std::remove_cvref_t<K>, ConnectionError>)
    ConnectionError(K&& value) : kind(std::forward<K>(value)) {}

    Kind kind;
};

std::string display_text(const ConnectionError& error);
std::string debug_text(const ConnectionError& error);
std::optional<ErrorCause> cause(const ConnectionError& error);
Diagnostic diagnostic(const ConnectionError& error);

// The serial-port error's description.
std::string display_text(const serial::Error& error);
// "Error { kind: Io(TimedOut), description: \"...\" }"
std::string debug_text(const serial::Error& error);

// No device or not found: DeviceNotFound; timed out: Timeout without a command; anything else: Serial.
ConnectionError connection_error_from_serial(serial::Error error);

// Not found: DeviceNotFound; timed out: Timeout without a command; anything else: Serial of that I/O kind
// with the I/O error's text as its description.
ConnectionError connection_error_from_io(serial::IoError error);

}  // namespace burnkit
