/*
 * Feeds LineBuffer data in pieces of a chosen size and checks both the lines it yields and how
 * much it holds. lines_of appends each piece and takes every complete line before the next piece.
 * It then checks held() against the given bound. The cases put a line of exactly 4096 bytes, one
 * of 4097 and a megabyte of noise through, both whole and in 255-byte reads.
 */
#include "tavrindevice/device/line_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tavrindevice::LineBuffer;

// The lines that `received`, arriving in pieces of `piece` bytes, yields; after each search that
// finds no line, at most `most_held` bytes may be held.
std::vector<std::string> lines_of(const std::string& received, std::size_t piece, std::size_t most_held) {
    LineBuffer buffer;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < received.size(); at += piece) {
        const std::string part = received.substr(at, piece);
        buffer.append({reinterpret_cast<const uint8_t*>(part.data()), part.size()});
        while (auto line = buffer.take_line()) lines.emplace_back(line->begin(), line->end());
        // Checked once the buffer has given up every complete line, so held() counts only an
        // unfinished line.
        EXPECT_LE(buffer.held(), most_held) << "after " << at + part.size() << " bytes";
    }
    return lines;
}

TEST(LineBuffer, ALineOfMoreThan4096BytesIsDroppedWholeAndNeverHeld) {
    const std::string limit(4096, 'a');
    struct Case {
        const char* name;
        std::string received;
        std::size_t piece;
        std::vector<std::string> lines;
    };
    // A 4096-byte line survives with its terminator. One byte more drops the whole line,
    // terminator included, even when the line end arrives in a later read. The megabyte's CR LF
    // ends the dropped line, so the next LF is a line of its own.
    const Case cases[] = {
        {"4096 bytes, at once", limit + "\r\nB\n", 5000, {limit + "\r\n", "B\n"}},
        {"4096 bytes, in reads", limit + "\r\nB\n", 255, {limit + "\r\n", "B\n"}},
        {"4097 bytes, at once", limit + "a\r\nB\n", 5000, {"B\n"}},
        {"4097 bytes, in reads", limit + "a\r\nB\n", 255, {"B\n"}},
        {"4097 bytes, its line end in the next read", limit + "a" + std::string(254, 'a') + "\nB\n", 255, {"B\n"}},
        {"noise of a megabyte", std::string(1 << 20, 'x') + "\r\n\nB\r", 255, {"\n", "B\r"}},
    };
    // held() must never exceed 4096, even while an over-long line is arriving.
    for (const Case& c : cases) EXPECT_EQ(lines_of(c.received, c.piece, 4096), c.lines) << c.name;
}

}  // namespace
