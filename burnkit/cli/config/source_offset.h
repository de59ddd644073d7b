#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace burnkit {

// The byte offset of a place given as line and column (both from 1, columns counted in characters) in a
// UTF-8 text; absent when the text has no such place.
std::optional<std::size_t> byte_offset(std::string_view text, uint32_t line, uint32_t column);

}  // namespace burnkit
