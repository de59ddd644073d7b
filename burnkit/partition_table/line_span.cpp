/*
 * Turns a 1-based line number into a span. The start walks the text by UTF-8 characters, and the
 * length comes from a separate byte scan of that line.
 */
#include "burnkit/partition_table/line_span.h"

namespace burnkit {

namespace {

std::size_t line_length(std::string_view text, std::size_t line) {
    std::size_t start = 0;
    for (std::size_t n = 1; n < line; ++n) {
        const std::size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) return 0;
        start = feed + 1;
    }
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) return text.size() - start;
    // A CR just before the feed is left out, so "ab\r\n" gives 2.
    return feed - start - (feed > start && text[feed - 1] == '\r' ? 1 : 0);
}

}  // namespace

SourceSpan line_to_span(std::string_view text, std::size_t line) {
    std::size_t feeds = 0;
    std::size_t column = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (feeds + 1 >= line && column >= 1) break;
        if (text[offset] == '\n') {
            ++feeds;
            column = 0;
        } else {
            ++column;
        }
        ++offset;
        // The rest of a multi-byte character.
        while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) ++offset;
    }
    return {offset, line_length(text, line)};
}

}  // namespace burnkit
