#pragma once

#include <string_view>

namespace burnkit {

// The text without the Unicode white space (ASCII blanks, line breaks, no-break and ideographic spaces...)
// at its start and end. Bytes that are not well-formed UTF-8 are not white space.
std::string_view trim_whitespace(std::string_view text);

}  // namespace burnkit
