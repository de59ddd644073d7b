#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool is_utf8(std::string_view bytes);

// Where well-formed UTF-8 stops: the index of the first bad sequence and its length, absent when the
// bytes end inside that sequence.
struct Utf8Error {
    std::size_t valid_up_to = 0;
    std::optional<std::size_t> error_len;
};

std::optional<Utf8Error> first_utf8_error(std::string_view bytes);

// "invalid utf-8 sequence of 1 bytes from index 3", or "incomplete utf-8 byte sequence from index 3".
std::string display_text(const Utf8Error& error);

// The bytes as UTF-8, each ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace common
