/*
 * Implements LineBuffer's incremental line cutting; take_line resumes its scan where the last one
 * stopped and drops over-long lines.
 */
#include "tavrindevice/device/line_buffer.h"

#include <algorithm>

namespace tavrindevice {

namespace {

bool is_line_end(uint8_t byte) { return byte == '\r' || byte == '\n'; }

}  // namespace

void LineBuffer::append(std::span<const uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

std::optional<std::vector<uint8_t>> LineBuffer::take_line() {
    for (;;) {
        const auto start = bytes_.begin();
        auto end = std::find_if(start + static_cast<std::ptrdiff_t>(searched_), bytes_.end(), is_line_end);
        if (end == bytes_.end()) {
            searched_ = bytes_.size();
            // With no line end in more than LINE_LIMIT bytes, all held bytes go and overflowed_
            // marks the rest of that line for dropping.
            if (searched_ > LINE_LIMIT) {
                bytes_.clear();
                searched_ = 0;
                overflowed_ = true;
            }
            return std::nullopt;
        }
        const bool too_long = overflowed_ || static_cast<std::size_t>(end - start) > LINE_LIMIT;
        ++end;
        // A second end byte of either kind joins the line: "ab\r\n" comes out as four bytes.
        if (end != bytes_.end() && is_line_end(*end)) ++end;
        std::optional<std::vector<uint8_t>> line;
        if (!too_long) line.emplace(start, end);
        bytes_.erase(start, end);
        searched_ = 0;
        overflowed_ = false;
        // A dropped line returns nothing; the loop goes on to any complete line behind it.
        if (line) return line;
    }
}

void LineBuffer::clear() {
    bytes_.clear();
    searched_ = 0;
    overflowed_ = false;
}

}  // namespace tavrindevice
