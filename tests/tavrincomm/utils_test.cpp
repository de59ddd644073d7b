/*
 * Tests the packet helpers. index_to_letters turns an index into four letters A to Z. The two
 * packet builders frame data by family, and both give an empty packet when the key is empty.
 */
#include "tavrincomm/comm/utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fixtures/hex_bytes.h"

namespace {

using namespace tavrincomm;
using testing_support::hex_bytes;
using testing_support::hex_text;

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(IndexToLetters, MostSignificantDigitFirstModulo26ToTheFourth) {
    struct Case {
        uint64_t index;
        std::string letters;
    };
    // The letters are base 26 with A as zero. 27 is 1×26+1, so AABB. 456977+26 is 457003, which
    // leaves 27 once 456976 is taken away, so it is also AABB.
    for (const Case& c : {Case{0, "AAAA"}, Case{1, "AAAB"}, Case{25, "AAAZ"}, Case{26, "AABA"}, Case{27, "AABB"},
                          Case{28, "AABC"}, Case{676, "ABAA"}, Case{17576, "BAAA"}, Case{456975, "ZZZZ"},
                          Case{456976, "AAAA"}, Case{456977 + 26, "AABB"}, Case{UINT64_MAX, "UMQP"}}) {
        EXPECT_EQ(index_to_letters(c.index), c.letters) << c.index;
    }
}

TEST(BuildPackets, FramesByFamily) {
    // A body byte is the data byte XOR the key XOR 0x5A: here XOR 0x6B.
    const std::vector<uint8_t> key{0x31};
    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
        std::vector<uint8_t> expected;
    };
    // A gm packet is a caret, the four index letters and the data unchanged. An s packet is a
    // number sign, the index as three little-endian bytes, one length byte, the encoded body and
    // then LF CR. For example, index 27 with hi gives 23, then 1b 00 00, length 02, body 03 02
    // (0x68 and 0x69 XOR 0x6B), then 0a 0d; the index 0x0501020304 keeps only 0x020304.
    const Case cases[] = {
        {"gm index 27", build_gm_packet(key, 27, bytes_of("hi")), bytes_of("^AABBhi")},
        {"gm binary data unchanged", build_gm_packet(key, 0, hex_bytes("00 0a 0d ff")), hex_bytes("5e 41 41 41 41 00 0a 0d ff")},
        {"gm no data", build_gm_packet(key, 1, {}), bytes_of("^AAAB")},
        {"s index 27", build_s_packet(key, 27, bytes_of("hi")), hex_bytes("23 1b 00 00 02 03 02 0a 0d")},
        {"s index little-endian modulo 2^24", build_s_packet(key, 0x0501020304, {}), hex_bytes("23 04 03 02 00 0a 0d")},
        {"s only the key's first byte counts", build_s_packet(hex_bytes("31 ff"), 27, bytes_of("hi")),
         build_s_packet(key, 27, bytes_of("hi"))},
        {"gm without key", build_gm_packet({}, 27, bytes_of("hi")), {}},
        {"s without key", build_s_packet({}, 27, bytes_of("hi")), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(hex_text(c.packet), hex_text(c.expected)) << c.name;
}

TEST(BuildPackets, SLengthByteCountsModulo256) {
    const std::vector<uint8_t> data(300, 0x77);
    // 300 data bytes give 1+3+1+300+2 = 307 bytes, and the length byte holds 300 - 256 = 44.
    const std::vector<uint8_t> packet = build_s_packet(std::vector<uint8_t>{0}, 5, data);
    ASSERT_EQ(packet.size(), 307u);
    EXPECT_EQ(packet[4], 44);
    EXPECT_EQ(packet[5], 0x2D);  // 0x77 XOR the key 0 XOR 0x5A
    EXPECT_EQ(packet[305], '\n');
    EXPECT_EQ(packet[306], '\r');
}

}  // namespace
