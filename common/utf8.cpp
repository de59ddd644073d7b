/*
 * Checks and repairs UTF-8. inspect_sequence classifies the sequence that starts at one index by
 * its lead byte and the allowed range of its second byte. first_utf8_error and utf8_lossy both
 * walk the text with it, one sequence at a time, so the two functions agree on where an ill-formed
 * sequence starts and how many bytes it spans.
 */
#include "common/utf8.h"

#include <fmt/format.h>

namespace common {

namespace {

// The sequence starting at `i`: its length when well-formed; otherwise how many of its bytes were
// acceptable before the bad one (at least 1), and whether the text ended inside it.
struct Sequence {
    std::size_t length;
    bool valid;
    bool truncated;
};

Sequence inspect_sequence(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = at(i);
    if (b0 < 0x80) return {1, true, false};
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xbf;
    // C0 and C1 are left out because they could only encode code points below 0x80, which would be
    // overlong forms.
    if (b0 >= 0xc2 && b0 <= 0xdf) {
        len = 2;
    } else if (b0 >= 0xe0 && b0 <= 0xef) {
        len = 3;
        // E0 with a second byte below A0 would be an overlong three-byte form.
        if (b0 == 0xe0) lo = 0xa0;
        // ED with a second byte above 9F would encode a surrogate, U+D800..U+DFFF.
        if (b0 == 0xed) hi = 0x9f;
    } else if (b0 >= 0xf0 && b0 <= 0xf4) {
        len = 4;
        if (b0 == 0xf0) lo = 0x90;
        // F0 below 90 would be overlong, and F4 above 8F would go past U+10FFFF.
        if (b0 == 0xf4) hi = 0x8f;
    } else {
        // A stray continuation byte or a byte F5..FF is one bad byte on its own.
        return {1, false, false};
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) return {k, false, true};
        const unsigned char min = k == 1 ? lo : 0x80;
        const unsigned char max = k == 1 ? hi : 0xbf;
        // The bad byte is not counted, so the next scan starts at it: E2 82 41 gives length 2, one
        // U+FFFD, and then "A".
        if (at(i + k) < min || at(i + k) > max) return {k, false, false};
    }
    return {len, true, false};
}

}  // namespace

bool is_utf8(std::string_view bytes) {
    return !first_utf8_error(bytes).has_value();
}

std::optional<Utf8Error> first_utf8_error(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const Sequence sequence = inspect_sequence(bytes, i);
        if (!sequence.valid) {
            // A truncated sequence can only occur at the end of the text, and it reports no
            // length.
            return Utf8Error{i, sequence.truncated ? std::nullopt : std::optional<std::size_t>(sequence.length)};
        }
        i += sequence.length;
    }
    return std::nullopt;
}

std::string display_text(const Utf8Error& error) {
    if (!error.error_len) return fmt::format("incomplete utf-8 byte sequence from index {}", error.valid_up_to);
    return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *error.error_len, error.valid_up_to);
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Sequence sequence = inspect_sequence(bytes, i);
        // An ill-formed sequence's maximal subpart becomes one replacement character.
        if (sequence.valid) {
            out.append(bytes.substr(i, sequence.length));
        } else {
            out += "\xEF\xBF\xBD";
        }
        // A truncated tail ends exactly at the text's end, so it yields a single replacement
        // character.
        i += sequence.length;
    }
    return out;
}

}  // namespace common
