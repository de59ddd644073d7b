#pragma once

#include <cstdint>

namespace tavrincomm {

// The fixed values of the device packet protocol, shared by the link and the devices' firmware.

// Bytes 6 and 16 of the security request add up to this (modulo 256), so that a device can tell a
// request from noise on the line; it pairs the letters 'A'..'Y' with 'Y'..'A'.
inline constexpr uint8_t REQUEST_PAIR_SUM = 'A' + 'Y';

// Byte 16 of the security request for the letter drawn for byte 6.
constexpr uint8_t paired_request_byte(uint8_t byte_6) { return static_cast<uint8_t>(REQUEST_PAIR_SUM - byte_6); }

// XORed, together with the link key, into every body byte of an 'S' packet.
inline constexpr uint8_t S_BODY_MASK = 0x5A;

}  // namespace tavrincomm
