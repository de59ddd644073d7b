/*
 * Checks that decode_command_response reads a reply from its first ten bytes: a direction byte, a
 * command byte, a little-endian 16-bit size, a little-endian 32-bit value, a status byte and an
 * error byte. Bytes after these are ignored, fewer than ten give an UnexpectedEof error, and
 * failed() is true only for status 1.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "burnkit/protocol/command_response.h"
#include "tests/support/fixtures/hex_bytes.h"

namespace {

using burnkit::CommandResponse;
using testing_support::hex_bytes;

TEST(CommandResponse, Decoding) {
    struct Case {
        std::string bytes;
        std::optional<CommandResponse> response;  // nullopt: too short
        bool failed = false;
    };
    const Case cases[] = {
        {"01 0a 04 00 78 56 34 12 00 00", CommandResponse{1, 0x0a, 4, 0x12345678, 0, 0}},
        {"01 02 02 00 00 00 00 00 01 07", CommandResponse{1, 0x02, 2, 0, 1, 7}, true},
        // Only status 1 marks a failure.
        {"01 02 02 00 00 00 00 00 02 07", CommandResponse{1, 0x02, 2, 0, 2, 7}},
        // Bytes after the tenth are ignored; the direction byte is taken as it comes.
        {"00 08 02 00 ef be ad de 00 00 aa bb", CommandResponse{0, 0x08, 2, 0xdeadbeef, 0, 0}},
        {"01 d1 ff 12 00 00 00 80 01 ff", CommandResponse{1, 0xd1, 0x12ff, 0x80000000, 1, 0xff}, true},
        {"01 02 02 00 00 00 00 00 01", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        auto decoded = burnkit::decode_command_response(hex_bytes(c.bytes));
        if (!c.response) {
            // An empty input and a nine-byte input, one byte short of a reply, are refused in the
            // same way.
            ASSERT_FALSE(decoded) << c.bytes;
            EXPECT_EQ(decoded.error().io_kind, serial::IoKind::UnexpectedEof) << c.bytes;
            continue;
        }
        ASSERT_TRUE(decoded) << c.bytes;
        EXPECT_EQ(*decoded, *c.response) << c.bytes;
        EXPECT_EQ(decoded->failed(), c.failed) << c.bytes;
    }
}

}  // namespace
