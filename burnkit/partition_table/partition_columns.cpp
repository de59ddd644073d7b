/*
 * Turns the fields of one CSV record into a DeserializedPartition. It reads six columns in order:
 * name, type, subtype, offset, size and flags. Each column has a reader that returns a value or a
 * message, and read_column stores the value or passes the message on. Reading stops at the first
 * failing column, and fields past the sixth are never looked at.
 */
#include "burnkit/partition_table/partition_columns.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "burnkit/partition_table/partition_numbers.h"

namespace burnkit {

namespace {

constexpr std::size_t COLUMNS = 6;
constexpr std::size_t NAME_CHARACTERS = 16;
constexpr std::string_view NUMBER_FORMAT_MESSAGE = "invalid partition size/offset format";

using Column = common::Result<void, std::string>;

common::Unexpected<std::string> fail(std::string_view message) { return common::unexpected(std::string(message)); }

// The first 16 characters, not bytes.
std::string cut_name(std::string_view text) {
    std::size_t characters = 0;
    std::size_t end = 0;
    while (end < text.size()) {
        // Only bytes that start a character are counted, and the cut comes at the start of the
        // 17th. So a 20-letter ASCII name keeps 16, and a multi-byte 16th character stays whole.
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && characters++ == NAME_CHARACTERS) break;
        ++end;
    }
    return std::string(text.substr(0, end));
}

common::Result<PartitionType, std::string> read_type(std::string_view field) {
    if (field == "app") return PartitionType(CoreType::App);
    if (field == "data") return PartitionType(CoreType::Data);
    const auto value = parse_byte_value(field);
    if (!value) return fail("invalid partition type");
    // A number equal to the App or Data code becomes that core type, and any other byte becomes
    // Custom.
    if (*value == static_cast<uint8_t>(CoreType::App)) return PartitionType(CoreType::App);
    if (*value == static_cast<uint8_t>(CoreType::Data)) return PartitionType(CoreType::Data);
    return PartitionType(Custom{*value});
}

// An empty string counts as all digits, which lets the caller accept an empty whole or fraction
// part.
bool all_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Compares case-blind against a word that is already lower case, and the lengths must match.
bool equals_lower(std::string_view text, std::string_view lower) {
    return std::equal(text.begin(), text.end(), lower.begin(), lower.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// A decimal number in the forms of a float: sign, digits with an optional point, an optional exponent;
// or inf, infinity, nan in any case. Integers are such numbers too.
bool reads_as_number(std::string_view text) {
    // "-1.5e3", ".5" and "INF" read as numbers, but ".", "1e" and "0x10" do not.
    if (text.starts_with('+') || text.starts_with('-')) text.remove_prefix(1);
    if (equals_lower(text, "inf") || equals_lower(text, "infinity") || equals_lower(text, "nan")) return true;
    const std::size_t exponent = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, exponent);
    const std::size_t point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? "" : mantissa.substr(point + 1);
    if (whole.size() + fraction.size() == 0 || !all_digits(whole) || !all_digits(fraction)) return false;
    if (exponent == std::string_view::npos) return true;
    std::string_view power = text.substr(exponent + 1);
    if (power.starts_with('+') || power.starts_with('-')) power.remove_prefix(1);
    return !power.empty() && all_digits(power);
}

common::Result<SubType, std::string> read_sub_type(std::string_view field) {
    // Text that reads as a boolean or a float is refused before any lookup. So "16" fails, while
    // "0x10" goes on to the names and then to parse_byte_value.
    const bool plain_value = field == "true" || field == "false" || reads_as_number(field);
    if (!plain_value) {
        if (auto app = app_type_from_name(field)) return SubType(*app);
        if (auto data = data_type_from_name(field)) return SubType(*data);
        if (auto value = parse_byte_value(field)) return SubType(Custom{*value});
    }
    return fail(UNKNOWN_SUB_TYPE_MESSAGE);
}

common::Result<std::optional<uint32_t>, std::string> read_offset(std::string_view field) {
    // An empty offset is left absent rather than failing.
    if (field.empty()) return std::optional<uint32_t>();
    const auto value = parse_size_or_offset(field);
    if (!value) return fail(NUMBER_FORMAT_MESSAGE);
    return std::optional<uint32_t>(*value);
}

common::Result<uint32_t, std::string> read_size(std::string_view field) {
    // Unlike the offset, an empty size is an error.
    const auto value = field.empty() ? std::nullopt : parse_size_or_offset(field);
    if (!value) return fail(NUMBER_FORMAT_MESSAGE);
    return *value;
}

common::Result<bool, std::string> read_flags(std::string_view field) {
    // An empty flags column means not encrypted, and only the exact word encrypted sets the flag.
    if (field.empty()) return false;
    if (field == "encrypted") return true;
    return fail(fmt::format("unknown variant `{}`, expected `encrypted`", field));
}

// Stores the column's value, or fails with its message or, past the last field, the length message.
template <class T, class Reader>
Column read_column(std::span<const std::string> fields, std::size_t index, Reader reader, T& out) {
    // With four fields, reading column 4 fails with "invalid length 4, expected struct
    // DeserializedPartition with 6 elements".
    if (index >= fields.size()) {
        return fail(fmt::format("invalid length {}, expected struct DeserializedPartition with {} elements",
                                fields.size(), COLUMNS));
    }
    auto value = reader(fields[index]);
    RETURN_IF_ERROR(value);
    out = std::move(*value);
    return {};
}

}  // namespace

common::Result<DeserializedPartition, std::string> deserialize_partition(std::span<const std::string> fields) {
    DeserializedPartition partition;
    const auto name_reader = [](std::string_view field) {
        return common::Result<std::string, std::string>(cut_name(field));
    };
    // Each column is read only while the earlier ones succeeded. So ["a", "app", "16"] reports the
    // unknown subtype rather than the short length.
    auto column = read_column(fields, 0, name_reader, partition.name);
    if (column) column = read_column(fields, 1, read_type, partition.ty);
    if (column) column = read_column(fields, 2, read_sub_type, partition.sub_type);
    if (column) column = read_column(fields, 3, read_offset, partition.offset);
    if (column) column = read_column(fields, 4, read_size, partition.size);
    if (column) column = read_column(fields, 5, read_flags, partition.encrypted);
    RETURN_IF_ERROR(column);
    return partition;
}

}  // namespace burnkit
