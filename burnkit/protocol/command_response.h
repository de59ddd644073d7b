#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "serial/error.h"

namespace burnkit {

// The bytes of a response frame that are decoded; any further bytes are ignored.
inline constexpr std::size_t COMMAND_RESPONSE_SIZE = 10;

// The head of the loader's answer to one request.
struct CommandResponse {
    uint8_t resp = 0;       // direction byte, not looked at
    uint8_t return_op = 0;  // opcode of the request answered
    uint16_t return_length = 0;
    uint32_t value = 0;  // the result of register reads
    uint8_t status = 0;
    uint8_t error = 0;  // the loader's error code when the request failed

    bool failed() const { return status == 1; }
    bool operator==(const CommandResponse&) const = default;
};

// Decodes the first ten bytes; fewer bytes fail as UnexpectedEof.
serial::Result<CommandResponse> decode_command_response(std::span<const uint8_t> bytes);

}  // namespace burnkit
