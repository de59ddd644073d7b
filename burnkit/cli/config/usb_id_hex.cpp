/*
 * Converts USB ids between 16-bit numbers and the hexadecimal text of the configuration file.
 * Decoding checks the length before reading any digit, then folds the digits in from left to right
 * and stops at the first character that is not hexadecimal.
 */
#include "burnkit/cli/config/usb_id_hex.h"

#include <fmt/format.h>

namespace burnkit {

std::string encode_usb_id(uint16_t id) {
    return fmt::format("{:x}", id);
}

common::Result<uint16_t, std::string> decode_usb_id(std::string_view text) {
    if (text.empty() || text.size() > 4) {
        return common::unexpected(fmt::format("expected buff size in `1...4`, got `{}`", text.size()));
    }
    uint16_t value = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) {
            // Name the whole character, not just its first byte.
            std::size_t length = 1;
            // A lead byte of 0xc0 or above starts a multi-byte UTF-8 character, so the message
            // quotes 2 to 4 bytes; substr clips the quote at the end of the text.
            const auto lead = static_cast<unsigned char>(c);
            if (lead >= 0xf0) length = 4;
            else if (lead >= 0xe0) length = 3;
            else if (lead >= 0xc0) length = 2;
            return common::unexpected(fmt::format("non-hex character `{}`", text.substr(at, length)));
        }
        // Each digit shifts the value up one nibble: "403" gives 0x4, then 0x40, then 0x403. Four
        // digits at most keep the value within 16 bits.
        value = static_cast<uint16_t>(value << 4 | digit);
    }
    return value;
}

}  // namespace burnkit
