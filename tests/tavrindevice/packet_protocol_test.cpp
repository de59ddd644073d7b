/*
 * Exercises the packet protocol of `ConnAdapter` over an in-memory link. It covers the security
 * request, the key taken from the device's answer, packet framing per type letter (indexed,
 * scrambled 'S' frames; plain 'G' and 'M' frames), and how `pump_transfer` sends kept packets
 * while reacting to device tags. Tests drive an adapter from the `MemoryLinkTest` fixture with
 * `device_sends` and pump calls. They check the returned `TransferStep`, the bytes the device
 * received and the marks printed to standard output. Every `CaptureStdout` is paired with a
 * `captured_stdout` read, and the usual order is `start_security`, the device's answer,
 * `encode_packet` per index, then pump steps.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tavrindevice/device/security_request.h"
#include "tests/support/fixtures/captured_stdout.h"
#include "tests/support/fixtures/hex_bytes.h"
#include "tests/tavrindevice/memory_link_fixture.h"

namespace {

using namespace std::chrono_literals;
using namespace link_testing;
using tavrindevice::Bytes;
using tavrindevice::ConnAdapter;
using tavrindevice::DeviceInfo;
using testing_support::captured_stdout;
using testing_support::hex_text;

// Starts from the scan record of the fixture's USB port and replaces only the identity kind, so
// every other field stays that of the port record.
DeviceInfo device_with(tavrindevice::DevKind kind) {
    DeviceInfo info = record_of(usb_port());
    info.kind = std::move(kind);
    return info;
}

// The type letter is passed as given, which lets cases use lower case, several letters or none.
DeviceInfo device_of(std::string type_letter) { return device_with(tavrindevice::Coded{"123", "", std::move(type_letter)}); }

// Bytes in decimal, as the marks list them.
std::string decimal_list(std::string_view bytes) {
    // The cast to uint8_t makes bytes from 0x80 up print as 128 to 255 rather than negative; "ab"
    // gives "[97, 98]" and an empty input gives "[]".
    std::string list;
    for (char c : bytes) list += (list.empty() ? "" : ", ") + std::to_string(static_cast<uint8_t>(c));
    return "[" + list + "]";
}

// A security answer whose bytes 6 and 16 are given: an 'S' answer of 19 bytes ending CR LF, a 'G'
// answer of 18 bytes ending LF.
std::string s_answer(char byte_6, char byte_16) {
    // Layout by index: '<' at 0, ABCDE at 1 to 5, byte_6, FGHIJKLMN at 7 to 15, byte_16, then CR
    // and LF at 17 and 18. With '0' and '1' the key is 0x30 + 0x31 = 0x61.
    return std::string("<ABCDE") + byte_6 + "FGHIJKLMN" + byte_16 + "\r\n";
}
// Same layout with '#' first and a lone LF at index 17.
std::string gm_answer(char byte_6, char byte_16) { return std::string("#ABCDE") + byte_6 + "FGHIJKLMN" + byte_16 + "\n"; }

// Keeps the difference between no line at all (nullopt) and a consumed line (empty text), which
// several cases compare.
std::optional<std::string> text_of(const std::optional<Bytes>& bytes) {
    if (!bytes) return std::nullopt;
    return link_testing::text_of(*bytes);
}

// A data byte in an 'S' body: XOR the key and the protocol's mask 0x5A.
uint8_t scrambled(char c, uint8_t key) { return static_cast<uint8_t>(c) ^ key ^ 0x5A; }

// The index an 'S' packet carries.
uint64_t s_index(const Bytes& packet) { return packet.at(1) | packet.at(2) << 8 | packet.at(3) << 16; }

// Helpers that bring an adapter to a known point and then drain the captured output and the
// device's received bytes, so checks start from nothing pending.
class PacketProtocolTest : public MemoryLinkTest {
protected:
    // A link to a device of the type letter that has taken the device's security answer.
    std::unique_ptr<ConnAdapter> secured(const std::string& type_letter, const std::string& answer, uint64_t total = 0) {
        auto adapter = create(device_of(type_letter));
        testing::internal::CaptureStdout();
        // With true a new transfer starts and the request goes out; `total` is the packet count at
        // which the transfer finishes, and 0 means it never does.
        adapter->start_security(total, true);
        // One pump reads the answer line and derives the key; the request bytes and both marks are
        // thrown away after it.
        device_sends(answer);
        (void)adapter->pump_transfer();
        (void)captured_stdout();
        (void)device_received();
        return adapter;
    }

    // An 'S' link with key 0x61 and packets 0 to 4 of one letter each kept; packet 0 went out.
    std::unique_ptr<ConnAdapter> s_transfer_under_way() {
        auto adapter = secured("S", s_answer('0', '1'), 5);
        // Packet i holds the single letter 'a' + i, so packet 0 is "a" and packet 4, the last of
        // the count of 5, is "e".
        for (uint64_t i = 0; i < 5; ++i) adapter->encode_packet(i, link_testing::bytes_of(std::string(1, 'a' + i)));
        EXPECT_TRUE(adapter->pump_transfer().value().sent);
        (void)device_received();
        return adapter;
    }

    // The index of the next 'S' packet the link sends once allowed, or nothing.
    std::optional<uint64_t> next_sent(ConnAdapter& adapter) {
        // Allowing sends first shows which packet is due even on a paused link; nullopt means
        // nothing is due, as after the count is reached.
        adapter.set_send_allowed(true);
        auto sent = adapter.pump_transfer().value().sent;
        if (!sent) return std::nullopt;
        return s_index(*sent);
    }
};

TEST(SecurityRequest, LettersAreDrawnUniformlyAndByte16PairsWithByte6) {
    // Bytes 6 and 16 add up to 'A' + 'Y' (0x9A).
    const std::map<uint8_t, uint8_t> PAIRED{{'A', 'Y'}, {'B', 'X'}, {'M', 'M'}, {'X', 'B'}, {'Y', 'A'}};
    std::map<uint8_t, int> letters;
    std::map<uint8_t, int> byte_6;
    constexpr int REQUESTS = 2000;
    for (int n = 0; n < REQUESTS; ++n) {
        const Bytes request = tavrindevice::security_request();
        ASSERT_EQ(request.size(), 21u);
        ASSERT_EQ(request[0], '>');
        ASSERT_EQ(request[19], '\n');
        ASSERT_EQ(request[20], '\r');
        // Only the five listed letters are checked, each against 0x9A minus byte 6: 'A' (0x41)
        // pairs with 'Y' (0x59), and 'M' (0x4D) pairs with itself.
        if (auto pair = PAIRED.find(request[6]); pair != PAIRED.end()) {
            ASSERT_EQ(request[16], pair->second) << request[6];
        }
        for (std::size_t i = 1; i < 19; ++i) {
            // Byte 16 is left out because it follows from byte 6 instead of being drawn.
            if (i != 16) ++letters[request[i]];
        }
        ++byte_6[request[6]];
    }
    // The drawn letters run from 'A' to 'Y', 25 in all.
    ASSERT_EQ(letters.size(), 25u);
    EXPECT_EQ(letters.begin()->first, 'A');
    EXPECT_EQ(letters.rbegin()->first, 'Y');
    for (const auto& [letter, count] : letters) {
        // Each request has 17 counted positions (1 to 18 without 16), so each letter is expected
        // 2000 * 17 / 25 = 1360 times, give or take 272.
        EXPECT_NEAR(count, REQUESTS * 17 / 25, REQUESTS * 17 / 25 / 5) << letter;
    }
    EXPECT_EQ(byte_6.size(), 25u);  // so every letter of PAIRED came up at byte 6
}

TEST_F(PacketProtocolTest, StartSecuritySendsTheRequestAndPrintsItsMark) {
    auto adapter = create(device_of("S"));
    // Setting done first shows that starting a transfer clears it.
    adapter->set_done();
    testing::internal::CaptureStdout();
    adapter->start_security(3, true);
    const std::string printed = captured_stdout();
    const std::string request = device_received();
    ASSERT_EQ(request.size(), 21u);
    EXPECT_EQ(printed, "IO_SECURITY_REQUEST_MARK:" + decimal_list(request) + "\n");
    EXPECT_FALSE(adapter->is_done());

    testing::internal::CaptureStdout();
    adapter->start_security(3, true);
    (void)captured_stdout();
    // A second start draws a new request rather than resending the first.
    EXPECT_NE(device_received(), request);  // a fresh draw
}

// With false nothing is printed or sent, done is still cleared, and the packet counter moves on by
// one, so packet 1 is passed over.
TEST_F(PacketProtocolTest, StartSecurityWithoutBeginStepsTheCounterOnly) {
    auto adapter = s_transfer_under_way();
    adapter->set_done();
    testing::internal::CaptureStdout();
    adapter->start_security(99, false);
    EXPECT_EQ(captured_stdout(), "");
    EXPECT_EQ(device_received(), "");
    EXPECT_FALSE(adapter->is_done());
    EXPECT_EQ(next_sent(*adapter), 2u);  // packet 1 skipped; key and packets kept
}

TEST_F(PacketProtocolTest, EncodeFramesForTheTypeLetterAndPumpPutsThePacketOnTheWire) {
    // Key '0' + '1' = 0x61, or 0x90 + 0x91 = 0x21 (modulo 256); an 'S' body byte is the data byte XOR
    // the key XOR 0x5A. Packet 27 as encoded, and packet 0 as the device receives it.
    struct Case {
        std::string letter, answer, packet_27, wire_0;
    };
    // An 'S' frame is 0x23, three index bytes low first (27 is 1b 00 00), a length byte, the
    // scrambled data, then LF CR. For "hi" with key 0x61: 0x68 ^ 0x61 ^ 0x5A = 0x53; with key 0x21
    // it is 0x13. 'G' and 'M' frames are '^', four index letters and the unchanged data, with no
    // line end.
    const Case cases[] = {
        {"G", gm_answer('0', '1'), "5e 41 41 42 42 68 69", "5e 41 41 41 41 68 69"},
        {"M", gm_answer('0', '1'), "5e 41 41 42 42 68 69", "5e 41 41 41 41 68 69"},
        {"S", s_answer('0', '1'), "23 1b 00 00 02 53 52 0a 0d", "23 00 00 00 02 53 52 0a 0d"},
        {"S", s_answer('\x90', '\x91'), "23 1b 00 00 02 13 12 0a 0d", "23 00 00 00 02 13 12 0a 0d"},
    };
    for (const Case& c : cases) {
        // A count of 30 leaves room for index 27; encoding 27 only keeps it, while the pump sends
        // packet 0, the one the counter points at.
        auto adapter = secured(c.letter, c.answer, 30);
        auto packet = adapter->encode_packet(27, link_testing::bytes_of("hi"));
        ASSERT_TRUE(packet) << c.letter;
        EXPECT_EQ(hex_text(*packet), c.packet_27) << c.letter;
        adapter->encode_packet(0, link_testing::bytes_of("hi"));
        ASSERT_TRUE(adapter->pump_transfer().value().sent) << c.letter;
        EXPECT_EQ(hex_text(link_testing::bytes_of(device_received())), c.wire_0) << c.letter;
    }
}

TEST_F(PacketProtocolTest, SPacketOf300BytesCarriesLengthByte44) {
    auto adapter = secured("S", s_answer('0', '1'));
    auto packet = adapter->encode_packet(0, std::vector<uint8_t>(300, 'x'));
    ASSERT_TRUE(packet);
    // 307 = '#' + 3 index bytes + length byte + 300 data bytes + LF CR, and the length byte holds
    // 300 modulo 256 = 44.
    EXPECT_EQ(packet->size(), 307u);
    EXPECT_EQ(packet->at(4), 44);
}

TEST_F(PacketProtocolTest, NoPacketWithoutKeyOrWithoutPacketFormats) {
    struct Case {
        const char* name;
        std::optional<DeviceInfo> info;
        std::string answer;
    };
    // Each case misses packet formats a different way: no scan record, a letter other than one
    // upper-case S, G or M, or another identity kind.
    const Case cases[] = {
        {"no scan record", std::nullopt, s_answer('0', '1')},
        {"other letter", device_of("X"), s_answer('0', '1')},
        {"lower case", device_of("s"), s_answer('0', '1')},
        {"two letters", device_of("SG"), gm_answer('0', '1')},
        {"empty letter", device_of(""), gm_answer('0', '1')},
        {"other identity", device_with(tavrindevice::CodedAlt{"123", "", "S"}), s_answer('0', '1')},
        {"no identity", device_with(tavrindevice::Uncoded{}), s_answer('0', '1')},
    };
    for (const Case& c : cases) {
        auto adapter = create(c.info);
        testing::internal::CaptureStdout();
        adapter->start_security(2, true);
        // The answer and a data line arrive together, and the two pumps read them one line per
        // step.
        device_sends(c.answer + "data\r\n");
        const auto answered = adapter->pump_transfer().value();
        const auto data = adapter->pump_transfer().value();
        EXPECT_EQ(captured_stdout().find("RESPONSE"), std::string::npos) << c.name;
        // Without packet formats every line is dropped.
        EXPECT_EQ(answered.reply, std::nullopt) << c.name;
        EXPECT_EQ(data.reply, std::nullopt) << c.name;
        // Without formats `encode_packet` returns nothing, so nothing is kept for the next pump
        // either.
        EXPECT_FALSE(adapter->encode_packet(0, link_testing::bytes_of("x"))) << c.name;
        EXPECT_FALSE(adapter->pump_transfer().value().sent) << c.name;
    }
}

TEST_F(PacketProtocolTest, EncodeBeforeTheKeyKeepsNothing) {
    for (const std::string letter : {"S", "G"}) {
        auto adapter = create(device_of(letter));
        testing::internal::CaptureStdout();
        adapter->start_security(2, true);
        // A packet encoded before the key exists is not kept; it has to be encoded again once the
        // key is in.
        const bool encoded = adapter->encode_packet(0, link_testing::bytes_of("x")).has_value();
        device_sends(letter == "S" ? s_answer('0', '1') : gm_answer('0', '1'));
        // `||` skips the second pump when the first sent something; the first pump reads the
        // answer, and the second would send a kept packet.
        const bool sent = adapter->pump_transfer().value().sent || adapter->pump_transfer().value().sent;
        (void)captured_stdout();
        EXPECT_FALSE(encoded) << letter;
        EXPECT_FALSE(sent) << letter;
        EXPECT_TRUE(adapter->encode_packet(0, link_testing::bytes_of("x"))) << letter;
        EXPECT_TRUE(adapter->pump_transfer().value().sent) << letter;
    }
}

TEST_F(PacketProtocolTest, SSecurityAnswerSetsTheKeyAndPrintsBothMarks) {
    auto adapter = create(device_of("S"));
    testing::internal::CaptureStdout();
    adapter->start_security(1, true);
    (void)captured_stdout();
    device_sends(s_answer('0', '1'));
    testing::internal::CaptureStdout();
    auto step = adapter->pump_transfer().value();
    // First mark: the answer bytes in decimal. Second mark: the key, 0x30 + 0x31 = 97.
    EXPECT_EQ(captured_stdout(),
              "IO_SECURITY_RESPONSE_MARK:[60, 65, 66, 67, 68, 69, 48, 70, 71, 72, 73, 74, 75, 76, 77, 78, 49, 13, 10]\n"
              "IO_SECURITY_RESPONSE_MARK:Some([97])\n");
    // A consumed answer gives an empty reply rather than none, and sends nothing.
    EXPECT_EQ(step, (tavrindevice::TransferStep{std::nullopt, Bytes{}}));
}

// An 'S' key is byte 6 plus byte 16 modulo 256 for a '<' line of 17 bytes or more, while the
// shorter lines here are consumed and keep the old key. A 'G' key comes only from an 18-byte line
// starting '#', which yields no reply and no mark; the other 'G' lines go on as data.
TEST_F(PacketProtocolTest, SecurityAnswersThatCarryNoKey) {
    // Each follows a good answer with key 0x61; `key` is the key afterwards.
    struct Case {
        std::string letter, line;
        std::optional<std::string> reply;
        uint8_t key;
        std::string printed;
    };
    const std::string seventeen = "<ABCDE2FGHIJKLMN3";  // 17 bytes with no line end yet
    // Worked keys: the 17-byte line has LF (0x0A) as byte 16, so 0x32 + 0x0A = 0x3C; the 18-byte
    // line gives 0x32 + 0x33 = 0x65, printed as 101.
    const Case cases[] = {
        {"S", "<ABCDE2FGHIJ\r\n", "", 0x61, ""},  // too short: consumed, key kept
        {"S", seventeen.substr(0, 15) + "\n", "", 0x61, ""},
        {"S", seventeen.substr(0, 16) + "\n", "", 0x3C,  // byte 16 is the line end
         "IO_SECURITY_RESPONSE_MARK:[60, 65, 66, 67, 68, 69, 50, 70, 71, 72, 73, 74, 75, 76, 77, 78, 10]\n"
         "IO_SECURITY_RESPONSE_MARK:Some([60])\n"},
        {"S", seventeen + "\n", "", 0x65, "IO_SECURITY_RESPONSE_MARK:[60, 65, 66, 67, 68, 69, 50, 70, 71, 72, 73, 74, "
                                           "75, 76, 77, 78, 51, 10]\nIO_SECURITY_RESPONSE_MARK:Some([101])\n"},
        {"G", "#ABCDE2FGHIJKLMN\n", "#ABCDE2FGHIJKLMN\n", 0x61, ""},        // 17 bytes: data
        {"G", "#ABCDE2FGHIJKLMN3X\n", "#ABCDE2FGHIJKLMN3X\n", 0x61, ""},    // 19 bytes: data
        {"G", "#ABCDE2FGHIJKLMN3\r\n", "#ABCDE2FGHIJKLMN3\r\n", 0x61, ""},  // 19 bytes: data
        {"G", "?ABCDE2FGHIJKLMN3\n", "?ABCDE2FGHIJKLMN3\n", 0x61, ""},      // 18 bytes, not '#'
        {"G", "#ABCDE2FGHIJKLMN3\n", std::nullopt, 0x65, ""},              // 18 bytes: the new key
    };
    for (const Case& c : cases) {
        auto adapter = secured(c.letter, c.letter == "S" ? s_answer('0', '1') : gm_answer('0', '1'), 10);
        device_sends(c.line);
        testing::internal::CaptureStdout();
        auto step = adapter->pump_transfer().value();
        EXPECT_EQ(captured_stdout(), c.printed) << c.line;
        EXPECT_EQ(text_of(step.reply), c.reply) << c.line;
        // The key shows in an 'S' body, and in a 'G' packet only by its presence: probe on an 'S' link.
        if (c.letter == "S") {
            // The first body byte of an 'S' frame sits at index 5, after '#', the three index
            // bytes and the length byte.
            EXPECT_EQ(adapter->encode_packet(0, link_testing::bytes_of("h")).value().at(5), scrambled('h', c.key)) << c.line;
        } else {
            EXPECT_TRUE(adapter->encode_packet(0, link_testing::bytes_of("h"))) << c.line;
        }
    }
}

// !TR resumes sending, !TP pauses it and !TO sets done. !TL carries base64 of a three-byte index,
// low byte first, and the next due packet becomes that index plus one.
TEST_F(PacketProtocolTest, SDeviceLinesAndTags) {
    struct Case {
        std::string line;
        bool paused_before;
        std::optional<std::string> reply;
        std::string printed;
        bool send_allowed;
        bool done;
        std::optional<uint64_t> next;
    };
    // Each starts with packet 0 sent and 1 due; an allowed step sends packet 1 before it reads the line.
    const Case cases[] = {
        {"ab\n", false, "ab\n", "", true, false, 2},
        {"!T\n", false, "!T\n", "", true, false, 2},
        {"<\r\n", false, "<\r\n", "", true, false, 2},
        {"some data\r\n", false, "some data\r\n", "", true, false, 2},
        {"!TR\r\n", true, "", "TR_PKG_MARK:[33, 84, 82, 13, 10]\n", true, false, 1},
        {"!TP\r\n", false, "", "TP_PKG_MARK:[33, 84, 80, 13, 10]\n", false, false, 2},
        {"!TO\r\n", false, "", "TO_PKG_MARK:[33, 84, 79, 13, 10]\n", true, true, 2},
        {"!TLAQAA\r\n", true, "", "LOST_PKG_MARK:0:[1, 0, 0]:1\n", false, false, 2},
        {"!TLAAAA\n", false, "", "LOST_PKG_MARK:0:[0, 0, 0]:0\n", true, false, 1},
        {"!TLAwAA", false, std::nullopt, "", true, false, 2},  // no line end: not a line yet
        {"!TLAwAA\n", false, "", "LOST_PKG_MARK:0:[3, 0, 0]:3\n", true, false, 4},
        {"!TLBAAA\r\n", false, "", "LOST_PKG_MARK:0:[4, 0, 0]:4\n", true, false, std::nullopt},  // the last: finished
        {"!TLBQAA\r\n", false, "", "", true, false, 2},  // past the last of 5: ignored
        {"!TL////\n", false, "", "", true, false, 2},
        {"!TLAQ==\r\n", true, "", "", false, false, 1},  // one byte
        {"!TLAQA=\r\n", true, "", "", false, false, 1},  // two bytes
        {"!TL*QAA\r\n", true, "", "", false, false, 1},
        {"!TLAQA\r\n", true, "", "", false, false, 1},
        {"!TLAQ\r\n", true, "", "", false, false, 1},
        {"!TL\r\n", true, "", "", false, false, 1},
        {"!\xFF\xFE\r\n", true, "", "", false, false, 1},
        {"!\xE6\x97\r\n", true, "", "", false, false, 1},
        {"!XY\r\n", false, "", "", true, false, 2},
        {"!tr\r\n", true, "", "", false, false, 1},
    };
    // Worked: AwAA is [3, 0, 0], so packet 4 follows. BAAA gives 4, putting the counter at the
    // count of 5, which finishes. BQAA (5) and //// (0xFFFFFF) lie past the last packet and are
    // ignored. Malformed, unknown and lower-case tags are consumed with no mark, yet "!T\n" is
    // handed on as data.
    for (const Case& c : cases) {
        auto adapter = s_transfer_under_way();
        // A paused start shows a tag's effect without packet 1 going out first: after !TLAQAA the
        // pause holds and packet 2 follows, since 1 plus one is 2.
        adapter->set_send_allowed(!c.paused_before);
        device_sends(c.line);
        testing::internal::CaptureStdout();
        auto step = adapter->pump_transfer().value();
        EXPECT_EQ(captured_stdout(), c.printed) << c.line;
        // A step sends exactly when sending was allowed at its start, whatever its line then does.
        EXPECT_EQ(step.sent.has_value(), !c.paused_before) << c.line;
        EXPECT_EQ(text_of(step.reply), c.reply) << c.line;
        EXPECT_EQ(adapter->can_send(), c.send_allowed) << c.line;
        EXPECT_EQ(adapter->is_done(), c.done) << c.line;
        // `next_sent` allows sending again, so `next` shows the due packet even where the tag
        // paused the link.
        EXPECT_EQ(next_sent(*adapter), c.next) << c.line;
    }
}

// With no packet sent yet, !TP prints no mark and leaves sending allowed, though the line is still
// consumed.
TEST_F(PacketProtocolTest, PauseBeforeAnyPacketChangesNothing) {
    auto adapter = secured("S", s_answer('0', '1'), 3);
    device_sends("!TP\r\n");
    testing::internal::CaptureStdout();
    auto step = adapter->pump_transfer().value();
    EXPECT_EQ(captured_stdout(), "");
    EXPECT_EQ(step.reply, Bytes{});
    EXPECT_TRUE(adapter->can_send());
}

// On a 'G' link, tags and an '<' answer line are all handed on as data with no marks, and !TO does
// not set done.
TEST_F(PacketProtocolTest, GDeviceLinesAreDataAndTagsMeanNothing) {
    auto adapter = secured("G", gm_answer('0', '1'), 3);
    adapter->encode_packet(0, link_testing::bytes_of("a"));
    adapter->encode_packet(1, link_testing::bytes_of("b"));
    const std::vector<std::string> lines{"!TP\r\n", "!TO\r\n", "ab\n", "<ABCDE2FGHIJKLMN3\r\n"};
    std::vector<std::string> replies;
    testing::internal::CaptureStdout();
    for (const std::string& line : lines) {
        device_sends(line);
        replies.push_back(text_of(adapter->pump_transfer().value().reply).value_or("(none)"));
    }
    EXPECT_EQ(captured_stdout(), "");
    EXPECT_EQ(replies, lines);
    EXPECT_FALSE(adapter->is_done());
    // The first two pumps sent packets 0 and 1 back to back.
    EXPECT_EQ(device_received(), "^AAAAa^AAABb");
}

TEST_F(PacketProtocolTest, PumpSendsKeptPacketsInOrderAndFinishesAtTheCount) {
    auto adapter = secured("S", s_answer('0', '1'), 3);
    for (uint64_t i = 0; i < 3; ++i) adapter->encode_packet(i, link_testing::bytes_of("xy"));
    // Encoding an index again replaces the kept packet, so packet 1 goes out as "z".
    adapter->encode_packet(1, link_testing::bytes_of("z"));  // replaces the first packet 1
    // Done is set by hand to show that finishing at the count leaves it as it was.
    adapter->set_done();
    std::vector<uint64_t> sent;
    for (int step = 0; step < 3; ++step) {
        clock.advance(1s);
        auto packet = adapter->pump_transfer().value().sent;
        ASSERT_TRUE(packet);
        EXPECT_EQ(adapter->since_last_send(), 60ms);  // the step's read waited for a line after the send
        sent.push_back(s_index(*packet));
    }
    EXPECT_EQ(sent, (std::vector<uint64_t>{0, 1, 2}));
    // An 'S' frame is 7 bytes plus its data: "xy" twice and "z" once.
    EXPECT_EQ(device_received().size(), 9u + 8u + 9u);

    // Counter at the count: nothing sent, packets, counters and key dropped; done untouched.
    EXPECT_FALSE(adapter->pump_transfer().value().sent);
    // The pump that found the counter at 3 sent nothing and dropped the key, so encoding now
    // fails.
    EXPECT_TRUE(adapter->is_done());
    EXPECT_FALSE(adapter->encode_packet(0, link_testing::bytes_of("x")));
    EXPECT_FALSE(adapter->pump_transfer().value().sent);
    EXPECT_EQ(device_received(), "");
}

TEST_F(PacketProtocolTest, ACountOfZeroNeverFinishes) {
    // With a count of 0 the key stays after any number of sends.
    auto adapter = secured("S", s_answer('0', '1'), 0);
    adapter->encode_packet(0, link_testing::bytes_of("x"));
    EXPECT_TRUE(adapter->pump_transfer().value().sent);
    EXPECT_FALSE(adapter->pump_transfer().value().sent);  // nothing kept under 1
    EXPECT_TRUE(adapter->encode_packet(1, link_testing::bytes_of("x")));
}

TEST_F(PacketProtocolTest, AFailedWriteKeepsThePacketDue) {
    auto adapter = secured("S", s_answer('0', '1'), 2);
    adapter->encode_packet(0, link_testing::bytes_of("x"));
    clock.advance(3s);
    backend.writes.fail = true;
    // A failed write sends nothing and does not restart the send timer, so more than 3 s still
    // show.
    EXPECT_FALSE(adapter->pump_transfer().value().sent);
    EXPECT_GE(adapter->since_last_send(), 3s);
    ASSERT_TRUE(adapter->close());
    // On a closed link nothing is sent; after reconnect the same packet 0 is still due.
    EXPECT_FALSE(adapter->pump_transfer().value().sent);
    backend.writes.fail = false;
    ASSERT_TRUE(adapter->reconnect());
    auto sent = adapter->pump_transfer().value().sent;
    ASSERT_TRUE(sent);
    EXPECT_EQ(s_index(*sent), 0u);
}

TEST_F(PacketProtocolTest, AShortWriteKeepsThePacketsRestDue) {
    // 'S' packets of 11 data bytes are 18 bytes long; the port takes 4 bytes a write.
    auto adapter = secured("S", s_answer('0', '1'), 2);
    const std::string packet_0 = text_of(adapter->encode_packet(0, link_testing::bytes_of("hello world"))).value();
    const std::string packet_1 = text_of(adapter->encode_packet(1, link_testing::bytes_of("HELLO WORLD"))).value();
    ASSERT_EQ(packet_0.size(), 18u);
    // 18 bytes take writes of 4, 4, 4, 4 and 2, so packet 0 is reported only at step 5. The short
    // fifth write is not filled up from packet 1, which takes steps 6 to 10.
    backend.writes.limit = 4;
    std::vector<std::pair<int, std::string>> reported;  // the step, and what it reported sent
    std::string wire;
    for (int step = 1; step <= 10; ++step) {
        const auto sent = adapter->pump_transfer().value().sent;
        wire += device_received();
        if (sent) reported.emplace_back(step, link_testing::text_of(*sent));
    }
    EXPECT_EQ(reported, (std::vector<std::pair<int, std::string>>{{5, packet_0}, {10, packet_1}}));
    // Both frames sit on the wire whole and in order, with no byte repeated or skipped.
    EXPECT_EQ(wire, packet_0 + packet_1);
    // Both went out whole: the transfer finishes.
    EXPECT_FALSE(adapter->pump_transfer().value().sent);
    EXPECT_FALSE(adapter->encode_packet(0, link_testing::bytes_of("x")));
}

// Emptying the buffers or opening a new transfer forgets a packet that went out in part.
TEST_F(PacketProtocolTest, ANewTransferDropsTheRestOfAPacketTheOldOneSentInPart) {
    const std::function<void(ConnAdapter&)> restarts[] = {
        [](ConnAdapter& adapter) { adapter.reset_buffers(); },
        [this](ConnAdapter& adapter) {
            adapter.start_security(2, true);
            device_sends(s_answer('0', '1'));
            (void)adapter.pump_transfer();
        },
    };
    for (const auto& restart : restarts) {
        auto adapter = secured("S", s_answer('0', '1'), 2);
        adapter->encode_packet(0, link_testing::bytes_of("hello world"));
        backend.writes.limit = 4;
        // With writes capped at 4, the first pump writes 4 of the 18 bytes and reports nothing
        // sent.
        ASSERT_FALSE(adapter->pump_transfer().value().sent);
        backend.writes.limit.reset();
        testing::internal::CaptureStdout();
        restart(*adapter);
        (void)captured_stdout();
        (void)device_received();
        const auto packet = adapter->encode_packet(0, link_testing::bytes_of("HELLO WORLD"));
        // The new packet goes out in one pump, and none of the old packet's 14 remaining bytes
        // reach the wire.
        EXPECT_EQ(adapter->pump_transfer().value().sent, packet);
        EXPECT_EQ(device_received(), text_of(packet));
    }
}

TEST_F(PacketProtocolTest, QueueGoesOutInOneWrite) {
    auto adapter = create(device_of("S"));
    // `queue_bytes` appends, so both calls form one buffer "abcdef". With true,
    // `send_queue_and_poll` only reads; with false it writes the queue, one write per call.
    adapter->queue_bytes(link_testing::bytes_of("abc"));
    adapter->queue_bytes(link_testing::bytes_of("def"));
    EXPECT_FALSE(adapter->send_queue_and_poll(true).value().sent);
    EXPECT_EQ(device_received(), "");

    backend.writes.limit = 4;
    clock.advance(2s);
    adapter->set_send_allowed(false);
    // A successful queue write allows sending again even though it had been turned off.
    EXPECT_EQ(text_of(adapter->send_queue_and_poll(false).value().sent), "abcd");
    EXPECT_EQ(adapter->since_last_send(), 60ms);  // the poll's read waited for a line
    EXPECT_TRUE(adapter->can_send());
    EXPECT_EQ(text_of(adapter->send_queue_and_poll(false).value().sent), "ef");
    EXPECT_FALSE(adapter->send_queue_and_poll(false).value().sent);
    EXPECT_EQ(device_received(), "abcdef");

    backend.writes.fail = true;
    adapter->queue_bytes(link_testing::bytes_of("gh"));
    // A failed write keeps the queue and leaves sending not allowed; the next call writes "gh"
    // anyway, so a queue write does not wait for `can_send`.
    EXPECT_FALSE(adapter->send_queue_and_poll(false).value().sent);
    EXPECT_FALSE(adapter->can_send());
    backend.writes.fail = false;
    EXPECT_EQ(text_of(adapter->send_queue_and_poll(false).value().sent), "gh");
}

TEST_F(PacketProtocolTest, QueueAndPollHandsTheLineOnAndSkipOnlyReads) {
    auto adapter = create(device_of("S"));
    adapter->queue_bytes(link_testing::bytes_of("abc"));
    device_sends("!TR\r\ndata\n");
    testing::internal::CaptureStdout();
    // Each call reads at most one line: the !TR tag now, printed and consumed, and "data\n" on the
    // next call, while the queued "abc" never goes out.
    const auto step = adapter->send_queue_and_poll(true).value();
    EXPECT_EQ(captured_stdout(), "TR_PKG_MARK:[33, 84, 82, 13, 10]\n");
    EXPECT_EQ(step, (tavrindevice::TransferStep{std::nullopt, Bytes{}}));
    EXPECT_EQ(text_of(adapter->send_queue_and_poll(true).value().reply), "data\n");
    EXPECT_EQ(device_received(), "");
}

// A pause ends without !TR only once more than 10 s have passed since the last send: exactly 10 s
// keeps it, and 10.5 s releases it. On release `since_last_send` drops under 1 s, with no
// reconnect.
TEST_F(PacketProtocolTest, APauseEndsByItselfOnlyAfterMoreThanTenSeconds) {
    struct Case {
        common::Clock::Duration since_send;
        bool released;
    };
    for (const Case& c : {Case{10s, false}, Case{10500ms, true}, Case{9s, false}}) {
        auto adapter = s_transfer_under_way();
        const int opens = backend.opens;
        testing::internal::CaptureStdout();
        device_sends("!TP\r\n");
        (void)adapter->pump_transfer();
        (void)captured_stdout();
        ASSERT_FALSE(adapter->can_send());
        // The device keeps talking, so the link stays fresh while no send happens.
        while (adapter->since_last_send() + 4s < c.since_send) {
            clock.advance(4s);
            device_sends("x\n");
            ASSERT_TRUE(adapter->send_queue_and_poll(true).value().reply);
        }
        // The remaining time comes in one step, so the check lands on exactly `since_send`.
        clock.advance(c.since_send - adapter->since_last_send());
        ASSERT_EQ(adapter->since_last_send(), c.since_send);
        (void)adapter->send_queue_and_poll(false);
        EXPECT_EQ(adapter->can_send(), c.released) << c.since_send.count();
        EXPECT_EQ(adapter->since_last_send() < 1s, c.released) << c.since_send.count();
        EXPECT_EQ(backend.opens, opens);  // no reconnect had a hand in it
    }
}

TEST_F(PacketProtocolTest, ResetBuffersDropsQueuePacketsAndReceivedBytesWhileOpen) {
    // While the link is open, `reset_buffers` drops the queue, the kept packets and the partial
    // line, and puts the counter back at 0. Done, the key and the count of 5 stay.
    auto adapter = s_transfer_under_way();
    adapter->queue_bytes(link_testing::bytes_of("abc"));
    adapter->set_done();
    device_sends("partial");
    // "partial" has no line end, so there is no reply yet; after the reset the "\n" alone makes
    // the line.
    EXPECT_FALSE(adapter->pump_transfer().value().reply);
    adapter->reset_buffers();
    EXPECT_TRUE(adapter->is_done());
    device_sends("\n");
    auto step = adapter->send_queue_and_poll(false).value();
    EXPECT_FALSE(step.sent);
    EXPECT_EQ(text_of(step.reply), "\n");
    // Packets 1 to 4, kept before the reset, are gone.
    EXPECT_FALSE(adapter->pump_transfer().value().sent);
    EXPECT_TRUE(adapter->encode_packet(0, link_testing::bytes_of("x")));  // key kept, counter back at 0
    auto sent = adapter->pump_transfer().value().sent;
    ASSERT_TRUE(sent);
    EXPECT_EQ(s_index(*sent), 0u);

    // The count of 5 was kept: after packet 4 the transfer finishes and drops its key.
    for (uint64_t i = 1; i < 5; ++i) adapter->encode_packet(i, link_testing::bytes_of("x"));
    for (int i = 1; i < 5; ++i) ASSERT_TRUE(adapter->pump_transfer().value().sent) << i;
    // After packets 0 to 4 the counter is at 5, so this pump drops the key.
    EXPECT_FALSE(adapter->pump_transfer().value().sent);
    EXPECT_FALSE(adapter->encode_packet(0, link_testing::bytes_of("x")));
}

TEST_F(PacketProtocolTest, ResetBuffersOnAClosedLinkKeepsEverything) {
    auto adapter = s_transfer_under_way();
    adapter->queue_bytes(link_testing::bytes_of("abc"));
    ASSERT_TRUE(adapter->close());
    // On a closed link `reset_buffers` keeps the queue and the counter: after reconnect "abc" goes
    // out and packet 1 is still due.
    adapter->reset_buffers();
    ASSERT_TRUE(adapter->reconnect());
    EXPECT_EQ(text_of(adapter->send_queue_and_poll(false).value().sent), "abc");
    auto sent = adapter->pump_transfer().value().sent;
    ASSERT_TRUE(sent);
    EXPECT_EQ(s_index(*sent), 1u);
}

TEST_F(PacketProtocolTest, NoDeviceLineBreaksTheLink) {
    // Empty lines, bare tag and frame starts, NUL bytes, bad base64, lines thousands of bytes long
    // and non-text bytes are each pumped 40 times. Afterwards a fresh start and answer must still
    // yield a key wherever the letter has formats.
    const std::string huge_tag = "!TL" + std::string(5000, 'A') + "\n";
    const std::string huge_answer = "<" + std::string(3000, 'Q') + "\r\n";
    for (const std::string letter : {"S", "G", "X"}) {
        auto adapter = create(device_of(letter));
        testing::internal::CaptureStdout();
        adapter->start_security(4, true);
        for (const std::string& line :
             {std::string("\n"), std::string("\r\n\r\n"), std::string("!\n"), std::string("<\n"), std::string("#\n"),
              std::string("\0\0\0\0\n", 5), std::string("!TL\xFF\xFF\xFF\xFF\n"), huge_tag, huge_answer,
              std::string(700, '\xFF') + "\n"}) {
            device_sends(line);
            for (int i = 0; i < 40; ++i) (void)adapter->pump_transfer();
        }
        adapter->start_security(4, true);
        device_sends(letter == "S" ? s_answer('0', '1') : gm_answer('0', '1'));
        (void)adapter->pump_transfer();
        (void)captured_stdout();
        // X has no packet formats, so it never gets a key either way.
        EXPECT_EQ(adapter->encode_packet(0, link_testing::bytes_of("x")).has_value(), letter != "X") << letter;
    }
}

}  // namespace
