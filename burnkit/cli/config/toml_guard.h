#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace burnkit {

// Limits on what reaches the TOML library: its parser recurses once per key part and nesting level.
inline constexpr std::size_t MAX_CONFIG_BYTES = 1024 * 1024;
inline constexpr std::size_t MAX_KEY_PARTS = 32;
inline constexpr std::size_t MAX_VALUE_NESTING = 32;

// Why a document is kept from the TOML library, and where (line and column from 1, columns in characters).
struct TomlRefusal {
    std::string message;
    uint32_t line = 0;
    uint32_t column = 0;
};

// The UTF-8 document as the TOML library may read it safely: refuses keys and values past the limits and
// characters outside strings and comments that the library cannot classify; a non-ASCII character that
// follows a line-ending backslash is spelt as its escape, which means the same.
common::Result<std::string, TomlRefusal> guard_toml_text(std::string_view text);

}  // namespace burnkit
