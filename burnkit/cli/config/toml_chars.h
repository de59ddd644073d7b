#pragma once

namespace burnkit {

// Space or tab: the blanks TOML allows between the parts of a line.
constexpr bool is_toml_blank(char c) {
    return c == ' ' || c == '\t';
}

// A character of a bare (unquoted) TOML key.
constexpr bool is_toml_bare_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace burnkit
