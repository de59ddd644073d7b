/*
 * Trims Unicode white space from both ends of a string view without copying, decoding UTF-8 by
 * hand. From the front, each step tries to read a one-, two- or three-byte white-space character
 * and skips it. From the back, each step tries the one-, two- or three-byte sequence ending at the
 * current end. Every listed code point is below 0x10000, so four-byte sequences are never needed.
 * Bytes that do not decode, or that decode to other characters, stop the trim.
 */
#include "burnkit/partition_table/whitespace_trim.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace burnkit {

namespace {

// The code points of the Unicode White_Space property.
constexpr std::array<char32_t, 25> WHITE_SPACE = {
    0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool is_white(char32_t c) { return std::find(WHITE_SPACE.begin(), WHITE_SPACE.end(), c) != WHITE_SPACE.end(); }

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The character of `length` bytes at `at`, if they form one (overlong forms do not).
std::optional<char32_t> decode(std::string_view text, std::size_t at, std::size_t length) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    // A lone byte of 0x80 or above is never a character.
    if (length == 1 && b(0) < 0x80) return b(0);
    if (length == 2 && (b(0) & 0xE0) == 0xC0 && is_continuation(b(1))) {
        const auto c = static_cast<char32_t>((b(0) & 0x1F) << 6 | (b(1) & 0x3F));
        // Rejects overlong forms. For example, C0 A0 would give 0x20 and is refused, while C2 A0
        // gives 0xA0.
        if (c >= 0x80) return c;
    }
    if (length == 3 && (b(0) & 0xF0) == 0xE0 && is_continuation(b(1)) && is_continuation(b(2))) {
        const auto c = static_cast<char32_t>((b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F));
        if (c >= 0x800) return c;
    }
    return std::nullopt;
}

// The length of the white-space character that starts (or, backwards, ends) at `at`, or 0.
std::size_t white_at_start(std::string_view text, std::size_t at) {
    for (std::size_t length = 1; length <= 3 && at + length <= text.size(); ++length) {
        // The shortest length is tried first.
        if (auto c = decode(text, at, length); c && is_white(*c)) return length;
    }
    return 0;
}

std::size_t white_at_end(std::string_view text, std::size_t end) {
    for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
        // For example, text ending in E3 80 80 (0x3000) fails at length 1 (a lone continuation
        // byte), fails at length 2 (80 80 has no lead byte), and decodes at length 3.
        if (auto c = decode(text, end - length, length); c && is_white(*c)) return length;
    }
    return 0;
}

}  // namespace

std::string_view trim_whitespace(std::string_view text) {
    std::size_t start = 0;
    while (const std::size_t length = white_at_start(text, start)) start += length;
    std::size_t end = text.size();
    while (end > start) {
        // Passing the substring from start keeps the backward scan from reading bytes already
        // trimmed from the front. Here end - start is the end position within that substring.
        const std::size_t length = white_at_end(text.substr(start), end - start);
        if (length == 0) break;
        end -= length;
    }
    return text.substr(start, end - start);
}

}  // namespace burnkit
