/*
 * Decodes the head of a loader response frame: direction and opcode bytes, a little-endian 16-bit
 * length at offset 2, the 32-bit value at 4, then status and error bytes at 8 and 9.
 */
#include "burnkit/protocol/command_response.h"

#include "burnkit/protocol/little_endian.h"

namespace burnkit {

serial::Result<CommandResponse> decode_command_response(std::span<const uint8_t> bytes) {
    if (bytes.size() < COMMAND_RESPONSE_SIZE) {
        return common::unexpected(serial::Error::io(serial::IoKind::UnexpectedEof, "response shorter than 10 bytes"));
    }
    return CommandResponse{
        .resp = bytes[0],
        .return_op = bytes[1],
        .return_length = load_u16(bytes, 2),
        .value = load_u32(bytes, 4),
        .status = bytes[8],
        .error = bytes[9],
    };
}

}  // namespace burnkit
