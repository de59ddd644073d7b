/*
 * Turns the numeric text of CSV fields into 32-bit sizes and offsets and 8-bit byte values. Both
 * public readers strip an optional '+' and a radix prefix, then pass the digits to parse_unsigned,
 * which rejects any character outside the radix and any value past its limit before it can
 * overflow. parse_size_or_offset tries hex first, then plain decimal, and only then a decimal
 * count with a k/K or m/M suffix, so "4K" reaches with_unit only after the decimal parse fails on
 * the 'K'.
 */
#include "burnkit/partition_table/partition_numbers.h"

#include <algorithm>
#include <array>
#include <string>

namespace burnkit {

namespace {

// Letters stand for 10 and up in either case. Any other character leaves value at radix, so the
// single check below rejects foreign characters and digits too big for the radix alike, such as
// '8' in radix 8.
std::optional<unsigned> digit_value(char c, unsigned radix) {
    unsigned value = radix;
    if (c >= '0' && c <= '9') value = static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'z') value = static_cast<unsigned>(c - 'a') + 10;
    if (c >= 'A' && c <= 'Z') value = static_cast<unsigned>(c - 'A') + 10;
    if (value >= radix) return std::nullopt;
    return value;
}

// The text after its optional leading '+'.
std::string_view unsigned_part(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    return text;
}

// Digits of the radix, at most `max`.
std::optional<uint64_t> parse_unsigned(std::string_view text, unsigned radix, uint64_t max) {
    // An empty digit string is none, so a lone "+" or a bare "0x" fails.
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        const auto digit = digit_value(c, radix);
        // The test runs before multiplying: value*radix+digit stays within max exactly when value
        // <= (max-digit)/radix. With max 0xFF and radix 10, value 25 with digit 6 fails because
        // (255-6)/10 is 24, while digit 5 passes and gives 255.
        if (!digit || value > (max - *digit) / radix) return std::nullopt;
        value = value * radix + *digit;
    }
    return value;
}

constexpr uint64_t U32_MAX = 0xFFFF'FFFF;

struct Unit {
    char letter;
    uint64_t factor;
};
// k and K multiply by 1024, m and M by 0x100000.
constexpr std::array<Unit, 4> UNITS = {{{'k', 1024}, {'K', 1024}, {'m', 0x100000}, {'M', 0x100000}}};

std::optional<uint32_t> with_unit(std::string_view field) {
    // The field needs at least one digit plus the unit letter.
    if (field.size() < 2) return std::nullopt;
    const auto unit = std::find_if(UNITS.begin(), UNITS.end(), [&](Unit u) { return u.letter == field.back(); });
    const std::string_view digits = field.substr(0, field.size() - 1);
    // The count must be plain decimal digits, so this path accepts no '+' sign, and "+4K" is none.
    if (unit == UNITS.end() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const auto count = parse_unsigned(digits, 10, U32_MAX);
    // Rejects a product above 32 bits: U32_MAX/1024 is 4194303, so "4194303K" is accepted and
    // "4194304K" (exactly 2^32) is not.
    if (!count || *count > U32_MAX / unit->factor) return std::nullopt;
    return static_cast<uint32_t>(*count * unit->factor);
}

}  // namespace

std::optional<uint32_t> parse_size_or_offset(std::string_view field) {
    if (field.starts_with("0x")) {
        while (field.starts_with("0x")) field.remove_prefix(2);
        const auto hex = parse_unsigned(unsigned_part(field), 16, U32_MAX);
        if (!hex) return std::nullopt;
        return static_cast<uint32_t>(*hex);
    }
    // If decimal parsing fails, the whole field, with its sign still attached, goes to the unit
    // reader.
    if (const auto decimal = parse_unsigned(unsigned_part(field), 10, U32_MAX)) return static_cast<uint32_t>(*decimal);
    return with_unit(field);
}

std::optional<uint8_t> parse_byte_value(std::string_view field) {
    // The underscore test runs before the sign is removed.
    if (field.starts_with('_')) return std::nullopt;
    // The sign goes before the radix prefix.
    field = unsigned_part(field);
    unsigned radix = 10;
    // Only the first matching prefix is taken. For example, "0b101" is read in radix 2 and gives
    // 5.
    for (const auto& [prefix, base] : {std::pair{"0x", 16u}, std::pair{"0o", 8u}, std::pair{"0b", 2u}}) {
        if (field.starts_with(prefix)) {
            field.remove_prefix(2);
            radix = base;
            break;
        }
    }
    std::string digits(field);
    // Underscores are dropped anywhere after the prefix, so "0b1111_0000" gives 240.
    std::erase(digits, '_');
    const auto value = parse_unsigned(digits, radix, 0xFF);
    if (!value) return std::nullopt;
    return static_cast<uint8_t>(*value);
}

}  // namespace burnkit
