#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "burnkit/protocol/command_type.h"
#include "burnkit/errors/diagnostic.h"

namespace burnkit {

// Why the ROM loader refused a request, from the error byte of its response.
enum class RomErrorKind : uint8_t {
    InvalidMessage,
    FailedToAct,
    InvalidCrc,
    FlashWriteError,
    FlashReadError,
    FlashReadLengthError,
    DeflateError,
    Other,
};

// Bytes 5 to 11 name a kind; every other byte is Other.
RomErrorKind rom_error_kind_from_byte(uint8_t byte);

// "Received message has invalid crc"
std::string_view display_text(RomErrorKind kind);
// "InvalidCrc"
std::string_view debug_name(RomErrorKind kind);

// The ROM loader answered a request with a failure status.
struct RomError {
    CommandType command = CommandType::Unknown;
    RomErrorKind kind = RomErrorKind::Other;
};

// "Error while running FlashBegin command"
std::string display_text(const RomError& error);
// "RomError { command: FlashBegin, kind: InvalidCrc }"
std::string debug_text(const RomError& error);
// The kind.
std::optional<ErrorCause> cause(const RomError& error);

}  // namespace burnkit
