/*
 * Maps a line and column to a byte offset by skipping whole lines and then stepping one UTF-8
 * character at a time, continuation bytes included; in "é=1", column 2 is byte 2.
 */
#include "burnkit/cli/config/source_offset.h"

namespace burnkit {

std::optional<std::size_t> byte_offset(std::string_view text, uint32_t line, uint32_t column) {
    if (line == 0 || column == 0) return std::nullopt;
    std::size_t offset = 0;
    for (uint32_t l = 1; l < line; ++l) {
        const std::size_t end = text.find('\n', offset);
        if (end == std::string_view::npos) return std::nullopt;
        offset = end + 1;
    }
    for (uint32_t c = 1; c < column; ++c) {
        // A column past the end of its line gives no offset.
        if (offset >= text.size() || text[offset] == '\n') return std::nullopt;
        ++offset;
        while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xc0) == 0x80) ++offset;
    }
    return offset;
}

}  // namespace burnkit
