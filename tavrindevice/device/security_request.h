#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrindevice {

// Length of the security request that opens a transfer.
inline constexpr std::size_t SECURITY_REQUEST_SIZE = 21;

// A fresh security request: '>', letters drawn uniformly from 'A'..'Y' with the thread's generator
// (byte 16 paired with byte 6), LF, CR.
std::vector<uint8_t> security_request();

// The link key that a security answer carries: its bytes 6 and 16 added modulo 256; nothing for an
// answer too short to hold them.
std::optional<uint8_t> answer_link_key(std::span<const uint8_t> answer);

}  // namespace tavrindevice
