/*
 * Turns a device's serial-number and firmware-version reply lines into the scan's DeviceInfo
 * record. parse_sn_reply finds the SN line with one regex and strips markers with another. It then
 * splits the rest at dashes, taking the prefix from the first field and the type letter and code
 * from the second. parse_fw_version reads three bytes at offset 3. Both check UTF-8 character
 * boundaries before cutting by byte offset, so no cut splits a character.
 */
#include "tavrindevice/device/device_identity.h"

#include <re2/re2.h>

#include <string_view>
#include <vector>

#include "common/broken_assumption.h"
#include "common/unicode_case.h"

namespace tavrindevice {

namespace {

// Each pattern is a function-local static compiled once; a failed compile goes to common::assume
// rather than back to the caller.
const RE2& compiled(const RE2& pattern) {
    common::assume(pattern.ok(), "a serial-number pattern failed to compile");
    return pattern;
}

const RE2& serial_line_pattern() {
    static const RE2 pattern(R"(SN:[^\r\n]+)");
    return compiled(pattern);
}

const RE2& marker_pattern() {
    static const RE2 pattern(R"((SN:)|([\r\n]+.+$))");
    return compiled(pattern);
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// True when cutting the text before byte `at` does not split a character.
bool is_char_boundary(std::string_view text, std::size_t at) {
    return at >= text.size() || !is_continuation(static_cast<unsigned char>(text[at]));
}

std::vector<std::string_view> split_fields(std::string_view text) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t dash = text.find('-', start);
        // Empty fields are kept: "a--b" gives "a", "", "b".
        fields.push_back(text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos) return fields;
        start = dash + 1;
    }
}

std::string remove_all(std::string text, std::string_view what) {
    std::string out;
    for (std::size_t start = 0;;) {
        const std::size_t found = text.find(what, start);
        if (found == std::string::npos) return out.append(text, start);
        out.append(text, start, found - start);
        // Every occurrence is removed, not only a leading one; `what` always ends in '-' here, so
        // the search always advances.
        start = found + what.size();
    }
}

constexpr const char* UNKNOWN_VERSION = "unknow";

}  // namespace

std::optional<DeviceInfo> parse_sn_reply(const tavrincomm::DevConnType& conn_type, std::string reply) {
    re2::StringPiece found;
    if (!serial_line_pattern().Match(reply, 0, reply.size(), RE2::UNANCHORED, &found, 1)) return std::nullopt;
    std::string serial(found.data(), found.size());
    // Removes every "SN:" from the matched text, so "SN:ab-Gxyz-1-2-3" leaves "ab-Gxyz-1-2-3".
    RE2::GlobalReplace(&serial, marker_pattern(), "");

    const std::vector<std::string_view> fields = split_fields(serial);
    if (fields.size() < 5) return std::nullopt;
    const std::string_view kind_field = fields[1];
    // The kind field needs a single-byte type letter and whole characters in bytes 1 to 3; any
    // bytes from 4 on are ignored.
    if (kind_field.size() < 4 || !is_char_boundary(kind_field, 1) || !is_char_boundary(kind_field, 4)) {
        return std::nullopt;
    }

    // From the example above: removing "ab-" and then "Gxyz-" leaves "1-2-3"; each is removed
    // wherever it appears.
    std::string device_id = remove_all(remove_all(serial, std::string(fields[0]) + "-"), std::string(kind_field) + "-");
    DeviceInfo info;
    info.conn_type = conn_type;
    // "Gxyz" gives code "XYZ" and type letter "G".
    info.kind = Coded{common::unicode_upper(kind_field.substr(1, 3)), "", common::unicode_upper(kind_field.substr(0, 1))};
    info.device_id = device_id;
    info.device_id_copy = std::move(device_id);
    info.prefix = std::string(fields[0]);
    info.conn_key = tavrincomm::conn_key(conn_type);
    info.fw_version = UNKNOWN_VERSION;
    info.identified = true;
    return info;
}

std::string parse_fw_version(std::string reply) {
    if (reply.size() < 6 || reply.find("error") != std::string::npos) return UNKNOWN_VERSION;
    if (!is_char_boundary(reply, 3) || !is_char_boundary(reply, 6)) return UNKNOWN_VERSION;
    const std::string_view digits = std::string_view(reply).substr(3, 3);
    const auto first = static_cast<unsigned char>(digits[0]);
    std::string version;
    if (first > '@') {
        // A letter stands for a two-digit number: 'A' is 10, 'Z' 35 (and 'a' 42).
        std::size_t first_char = 1;
        while (first_char < digits.size() && is_continuation(static_cast<unsigned char>(digits[first_char]))) {
            ++first_char;
        }
        // The letter's whole encoding is skipped before the remaining digits are appended, so
        // "A23" gives "v1023".
        version = "v" + std::to_string(first - 55) + std::string(digits.substr(first_char));
    } else {
        version = "v0" + std::string(digits);
    }
    // A digit start gives "v0" and three bytes, always five; a letter start is kept only when it
    // also comes to five, as "v1023" does.
    return version.size() == 5 ? version : UNKNOWN_VERSION;
}

// Only the connection type and its key are set; identified stays false and fw_version empty.
DeviceInfo unidentified_device_info(const tavrincomm::DevConnType& conn_type) {
    DeviceInfo info;
    info.conn_type = conn_type;
    info.kind = Coded{};
    info.conn_key = tavrincomm::conn_key(conn_type);
    return info;
}

}  // namespace tavrindevice
