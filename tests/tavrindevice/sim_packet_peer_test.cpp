/*
 * Feeds byte strings to SimPacketPeer::take and checks how many bytes it consumes, the replies it
 * owes, and the packets and refusals it records. A peer answers only a well-formed 21-byte
 * security request. Only after that does it accept data packets, whose indexes must follow one
 * another. take returns 0 for incomplete input and nullopt for bytes that begin no packet.
 */
#include "tests/support/sim_device/sim_packet_peer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::lost_packet_tag;
using testing_support::Reply;
using testing_support::SimPacketPeer;

// A request with the given letters at bytes 1-18.
std::string request(std::string letters, std::string end = "\n\r") { return ">" + letters + end; }
// Bytes 6 and 16, F and T, add up to 'A' + 'Y'.
const std::string PAIRED_REQUEST = request("ABCDEFGHIJKLMNOTQR");

// Joins the bytes of every piece of every reply, dropping how they were split or delayed, so
// answers can be compared as text.
std::string replies_text(const std::vector<Reply>& replies) {
    std::string text;
    for (const Reply& reply : replies) {
        for (const auto& piece : reply.pieces) text += piece.bytes;
    }
    return text;
}

TEST(SimPacketPeer, AnswersOnlyAWellFormedRequest) {
    struct Case {
        const char* name;
        char letter;
        std::string bytes;
        bool answered;
    };
    const Case cases[] = {
        {"S request", 'S', PAIRED_REQUEST, true},
        {"G request", 'G', request("YYYYYYYYYYYYYYYAYY"), true},
        {"byte 16 not paired", 'S', request("ABCDEFGHIJKLMNOPQR"), false},
        {"bytes 6 and 16 adding up to 'A' + 'Z'", 'S', request("ABCDEFGHIJKLMNOUQR"), false},
        {"letter Z", 'S', request("ZBCDEFGHIJKLMNOTQR"), false},
        {"lower case", 'M', request("aBCDEFGHIJKLMNOTQR"), false},
        {"CR LF instead of LF CR", 'S', request("ABCDEFGHIJKLMNOTQR", "\r\n"), false},
    };
    // Every case is consumed whole, 21 bytes, answered or not; the second constructor argument,
    // 0x61, is what bytes 6 and 16 of the answer must add up to modulo 256.
    for (const Case& c : cases) {
        SimPacketPeer peer(c.letter, 0x61, 1);
        std::vector<Reply> owed;
        EXPECT_EQ(peer.take(c.bytes, owed), 21u) << c.name;
        EXPECT_EQ(peer.handshakes(), c.answered ? 1 : 0) << c.name;
        EXPECT_EQ(owed.size(), c.answered ? 1u : 0u) << c.name;
        if (!c.answered) continue;
        const std::string answer = replies_text(owed);
        EXPECT_EQ(answer.size(), c.letter == 'S' ? 19u : 18u) << c.name;
        EXPECT_EQ(answer[0], c.letter == 'S' ? '<' : '#') << c.name;
        EXPECT_EQ(static_cast<uint8_t>(answer[6] + answer[16]), 0x61) << c.name;
    }
}

TEST(SimPacketPeer, TakesPacketsInOrderAfterTheHandshakeOnly) {
    SimPacketPeer peer('S', 0x10, 0);
    std::vector<Reply> owed;
    const uint8_t scramble = 0x4A;  // the key 0x10 XOR the mask 0x5A
    auto s_packet = [&](uint8_t index, std::string data, std::string end = "\n\r") {
        // The header is 5 bytes: '#', the index, two zero bytes and the data length, so a 2-byte
        // body plus its 2-byte end gives the 9 bytes take reports.
        std::string packet{'#', static_cast<char>(index), '\0', '\0', static_cast<char>(data.size())};
        for (char c : data) packet += static_cast<char>(c ^ scramble);
        return packet + end;
    };
    EXPECT_EQ(peer.take(s_packet(0, "ab"), owed), 9u);
    EXPECT_EQ(peer.take(PAIRED_REQUEST.substr(0, 20), owed), 0u);  // incomplete
    EXPECT_EQ(peer.take(PAIRED_REQUEST, owed), 21u);
    // Drops the handshake's answer so that owed afterwards holds only lost-packet reports.
    owed.clear();
    EXPECT_EQ(peer.take(s_packet(0, "ab").substr(0, 8), owed), 0u);
    EXPECT_EQ(peer.take(s_packet(0, "ab"), owed), 9u);
    // Consumed but refused for its CR LF end, so index 1 is still the one expected by the packets
    // after it.
    EXPECT_EQ(peer.take(s_packet(1, "cd", "\r\n"), owed), 9u);
    EXPECT_EQ(peer.take(s_packet(0, "ab"), owed), 9u);
    EXPECT_EQ(peer.take(s_packet(2, "ef"), owed), 9u);
    EXPECT_EQ(peer.take(s_packet(3, "gh"), owed), 9u);
    EXPECT_EQ(peer.take(s_packet(1, "cd"), owed), 9u);
    // Not the start of any packet, so nothing is consumed.
    EXPECT_EQ(peer.take("$SN\n", owed), std::nullopt);
    EXPECT_EQ(peer.packets(), (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(peer.refusals(), (std::vector<std::string>{"packet before the security handshake",
                                                          "'S' packet without LF CR after its body", "repeated packet 0",
                                                          "packet 2 while expecting 1", "packet 3 while expecting 1"}));
    EXPECT_EQ(replies_text(owed), lost_packet_tag(0));  // one report per gap
}

TEST(SimPacketPeer, GPacketsHaveTheGivenDataSize) {
    SimPacketPeer peer('G', 0x10, 2);
    std::vector<Reply> owed;
    EXPECT_EQ(peer.take(PAIRED_REQUEST, owed), 21u);
    // A G packet is '^', four index letters and the 2 data bytes given to the constructor, 7 bytes
    // in all; 6 bytes are left to wait for more.
    EXPECT_EQ(peer.take("^AAAAx", owed), 0u);
    // Only the first packet is consumed; the partial one after it stays with the caller.
    EXPECT_EQ(peer.take("^AAAAxy^AAAB", owed), 7u);
    // A non-letter in the index is refused, but its 7 bytes are still consumed, so AAAB can
    // follow.
    EXPECT_EQ(peer.take("^AA1Bzz", owed), 7u);
    EXPECT_EQ(peer.take("^AAABzz", owed), 7u);
    EXPECT_EQ(peer.take("#ABC\n", owed), std::nullopt);  // a '#' starts no packet here
    EXPECT_EQ(peer.packets(), (std::vector<std::string>{"xy", "zz"}));
    EXPECT_EQ(peer.refusals(), std::vector<std::string>{"packet index that is not four letters"});
}

TEST(SimPacketPeer, LostPacketTagNamesTheIndexInBase64) {
    EXPECT_EQ(lost_packet_tag(1), "!TLAQAA\r\n");
    EXPECT_EQ(lost_packet_tag(0x030201), "!TLAQID\r\n");
}

}  // namespace
