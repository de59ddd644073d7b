/*
 * Converts between hex text and bytes for tests: hex_bytes pairs digits with the high nibble
 * first, and hex_text prints each byte as two lower-case digits joined by blanks.
 */
#include "tests/support/hex_bytes.h"

#include <stdexcept>

#include <fmt/format.h>

namespace testing_support {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument(fmt::format("not a hex digit: '{}'", c));
}

}  // namespace

std::vector<uint8_t> hex_bytes(std::string_view text) {
    std::vector<uint8_t> out;
    int high = -1;
    for (char c : text) {
        // Only spaces and newlines are skipped; a tab or any other character throws in hex_digit.
        if (c == ' ' || c == '\n') continue;
        const int digit = hex_digit(c);
        if (high < 0) {
            high = digit;
        } else {
            // For example, "c0" gives high 12 and digit 0, so the byte is 0xc0.
            out.push_back(static_cast<uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    // A lone trailing digit cannot form a byte, so it throws.
    if (high >= 0) throw std::invalid_argument("odd number of hex digits");
    return out;
}

std::string hex_text(std::span<const uint8_t> bytes) {
    return fmt::format("{:02x}", fmt::join(bytes, " "));
}

}  // namespace testing_support
