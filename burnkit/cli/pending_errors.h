#pragma once

// Temporary stand-in for the flasher's error and report types until they land; replaced on merge.

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "burnkit/serial/error.h"

namespace burnkit {

// An operating-system I/O failure (console, files): its kind and its display text.
struct IoError {
    serial::IoKind kind = serial::IoKind::Other;
    std::string text;
};

// A failure of the link to the chip (only the kinds the chooser produces).
class ConnectionError {
public:
    struct Serial {
        serial::Error error;
    };
    struct DeviceNotFound {};
    struct Timeout {};
    using Kind = std::variant<Serial, DeviceNotFound, Timeout>;

    template <class K>
        requires std::is_constructible_v<Kind, K&&> && (!std::is_same_v<std::remove_cvref_t<K>, ConnectionError>)
    ConnectionError(K&& value) : kind(std::forward<K>(value)) {}

    Kind kind;
};

ConnectionError connection_error_from_serial(serial::Error error);
ConnectionError connection_error_from_io(IoError error);

// A flasher failure (only the kinds the chooser produces).
class Error {
public:
    struct Connection {
        ConnectionError error;
    };
    struct NoSerial {};
    struct SerialNotFound {
        std::string name;
    };
    struct Canceled {};
    using Kind = std::variant<Connection, NoSerial, SerialNotFound, Canceled>;

    template <class K>
        requires std::is_constructible_v<Kind, K&&> && (!std::is_same_v<std::remove_cvref_t<K>, Error>)
    Error(K&& value) : kind(std::forward<K>(value)) {}

    Kind kind;
};

std::string display_text(const Error& error);

// A diagnostic report: a message, optionally around the error that caused it.
class Report {
public:
    explicit Report(std::string message, std::optional<std::string> cause = std::nullopt)
        : message_(std::move(message)), cause_(std::move(cause)) {}
    explicit Report(const Error& error) : message_(burnkit::display_text(error)) {}

    const std::string& display_text() const { return message_; }
    const std::optional<std::string>& cause_text() const { return cause_; }

private:
    std::string message_;
    std::optional<std::string> cause_;
};

}  // namespace burnkit
