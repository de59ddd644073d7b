#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace common {

// Strict standard Base64 (RFC 4648 alphabet, "=" padding, no white space); nothing when malformed.
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace common
