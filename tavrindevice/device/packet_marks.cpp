/*
 * Formats bytes and link keys as mark text and prints marks to standard output through
 * common::print_out, one per line.
 */
#include "tavrindevice/device/packet_marks.h"

#include <fmt/format.h>

#include "common/console.h"

namespace tavrindevice {

std::string byte_list_text(std::span<const uint8_t> bytes) { return fmt::format("[{}]", fmt::join(bytes, ", ")); }

std::string link_key_text(const std::optional<std::vector<uint8_t>>& link_key) {
    return link_key ? fmt::format("Some({})", byte_list_text(*link_key)) : "None";
}

void print_mark(std::string_view mark) { common::print_out(fmt::format("{}\n", mark)); }

}  // namespace tavrindevice
