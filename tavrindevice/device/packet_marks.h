#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrindevice {

// Bytes in decimal inside square brackets: "[33, 84, 82, 13, 10]".
std::string byte_list_text(std::span<const uint8_t> bytes);

// "Some([k])" for a link key, "None" without one.
std::string link_key_text(const std::optional<std::vector<uint8_t>>& link_key);

// One of the packet protocol's mark lines, on standard output.
void print_mark(std::string_view mark);

}  // namespace tavrindevice
