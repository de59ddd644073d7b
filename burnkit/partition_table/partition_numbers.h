#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace burnkit {

// A non-empty size or offset field: "0x1000" (every leading "0x" dropped), "4096", "4K", "2m". None when
// malformed or above 32 bits.
std::optional<uint32_t> parse_size_or_offset(std::string_view field);

// A type value or custom subtype: decimal, or with the prefix 0x, 0o or 0b, after an optional '+';
// underscores among the digits are ignored, a leading underscore is not. None when malformed or above 8 bits.
std::optional<uint8_t> parse_byte_value(std::string_view field);

}  // namespace burnkit
