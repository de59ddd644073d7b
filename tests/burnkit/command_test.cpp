/*
 * Checks how command_write turns each Command into a SLIP-escaped packet. Each packet has an
 * eight-byte head and then the payload: direction byte 00, the command byte, a little-endian
 * 16-bit payload length and a 32-bit checksum word. Fixed payloads are compared byte for byte.
 * Data blocks add a sixteen-byte header and optional padding, and their checksum XORs data and
 * padding into a start value of 0xef. The remaining tests cover escaping of END and ESC bytes,
 * refusal of blocks whose length cannot fit the 16-bit field, and writer errors that end the
 * packet.
 */
#include <string>
#include <vector>

#include <limits>

#include <gtest/gtest.h>

#include "burnkit/protocol/command.h"
#include "common/broken_assumption.h"
#include "tests/support/fixtures/hex_bytes.h"

namespace {

using burnkit::Command;
using burnkit::CommandType;
using burnkit::SpiAttachParams;
using testing_support::hex_bytes;
using testing_support::hex_text;

// The escaped packet, without the framing END bytes.
std::vector<uint8_t> packet(const Command& command) {
    std::vector<uint8_t> out;
    // The packet takes the path a real send takes: command_write feeds the SlipEncoder, which
    // writes into out through the VectorWriter, so the comparisons see escaped bytes.
    burnkit::VectorWriter writer(out);
    burnkit::SlipEncoder encoder(writer);
    auto written = burnkit::command_write(command, encoder);
    EXPECT_TRUE(written);
    return out;
}

// Each copy is followed by a space, so repeat("55", 2) gives "55 55 ".
std::string repeat(const std::string& byte, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += byte + " ";
    return out;
}

struct PacketCase {
    std::string name;
    Command command;
    CommandType type;
    std::string bytes;
};

// Checks both the CommandType a command reports and its packet, comparing both as hex text so that
// a mismatch prints as readable bytes.
void expect_packets(std::span<const PacketCase> cases) {
    for (const PacketCase& c : cases) {
        EXPECT_EQ(c.command.type(), c.type) << c.name;
        EXPECT_EQ(hex_text(packet(c.command)), hex_text(hex_bytes(c.bytes))) << c.name;
    }
}

// Shared by the loader and stub forms of SpiAttach, so their two packets differ only in the loader
// form's extra zero word.
const SpiAttachParams PINS{.clk = 6, .q = 17, .d = 8, .hd = 11, .cs = 16};

TEST(CommandPacket, FixedPayloads) {
    // The length fields follow the payloads. The Begin forms send four words (0x10), and MemBegin
    // with supports_encryption adds a fifth zero word (0x14). FlashEnd and FlashDeflateEnd send
    // one byte, 01 when reboot is false and 00 when it is true. WriteReg without a mask sends
    // ffffffff and then a zero word.
    const PacketCase cases[] = {
        {"FlashBegin", Command::FlashBegin{.size = 0x1234, .blocks = 2, .block_size = 0x400, .offset = 0x10000},
         CommandType::FlashBegin, "00 02 10 00 00 00 00 00  34 12 00 00  02 00 00 00  00 04 00 00  00 00 01 00"},
        {"MemBegin with encryption word", Command::MemBegin{.size = 1, .blocks = 1, .block_size = 0x1800, .offset = 0x40080000, .supports_encryption = true},
         CommandType::MemBegin, "00 05 14 00 00 00 00 00  01 00 00 00  01 00 00 00  00 18 00 00  00 00 08 40  00 00 00 00"},
        {"FlashDeflateBegin", Command::FlashDeflateBegin{.size = 0x20000, .blocks = 8, .block_size = 0x4000, .offset = 0x8000},
         CommandType::FlashDeflateBegin, "00 10 10 00 00 00 00 00  00 00 02 00  08 00 00 00  00 40 00 00  00 80 00 00"},
        {"FlashEnd staying in the loader", Command::FlashEnd{.reboot = false}, CommandType::FlashEnd, "00 04 01 00 00 00 00 00 01"},
        {"FlashDeflateEnd rebooting", Command::FlashDeflateEnd{.reboot = true}, CommandType::FlashDeflateEnd, "00 12 01 00 00 00 00 00 00"},
        {"MemEnd with entry", Command::MemEnd{.no_entry = false, .entry = 0x40080400}, CommandType::MemEnd,
         "00 06 08 00 00 00 00 00  00 00 00 00  00 04 08 40"},
        {"MemEnd without entry", Command::MemEnd{.no_entry = true, .entry = 0}, CommandType::MemEnd,
         "00 06 08 00 00 00 00 00  01 00 00 00  00 00 00 00"},
        {"Sync", Command::Sync{}, CommandType::Sync, "00 08 24 00 00 00 00 00  07 07 12 20 " + repeat("55", 32)},
        {"WriteReg without mask", Command::WriteReg{.address = 0x60000078, .value = 0x12345678}, CommandType::WriteReg,
         "00 09 10 00 00 00 00 00  78 00 00 60  78 56 34 12  ff ff ff ff  00 00 00 00"},
        {"WriteReg with mask", Command::WriteReg{.address = 4, .value = 5, .mask = 0x0000ff00}, CommandType::WriteReg,
         "00 09 10 00 00 00 00 00  04 00 00 00  05 00 00 00  00 ff 00 00  00 00 00 00"},
        {"ReadReg", Command::ReadReg{.address = 0x3ff5a00c}, CommandType::ReadReg, "00 0a 04 00 00 00 00 00  0c a0 f5 3f"},
        {"SpiAttach, loader form", Command::SpiAttach{PINS}, CommandType::SpiAttach,
         "00 0d 08 00 00 00 00 00  46 84 40 0b  00 00 00 00"},
        {"SpiAttach, stub form", Command::SpiAttachStub{PINS}, CommandType::SpiAttach, "00 0d 04 00 00 00 00 00  46 84 40 0b"},
        {"ChangeBaud", Command::ChangeBaud{.new_baud = 921600, .prior_baud = 115200}, CommandType::ChangeBaud,
         "00 0f 08 00 00 00 00 00  00 10 0e 00  00 c2 01 00"},
        {"FlashDetect", Command::FlashDetect{}, CommandType::FlashDetect, "00 9f 00 00 00 00 00 00"},
        {"EraseFlash", Command::EraseFlash{}, CommandType::EraseFlash, "00 d0 00 00 00 00 00 00"},
        {"EraseRegion", Command::EraseRegion{.offset = 0x9000, .size = 0x6000}, CommandType::EraseRegion,
         "00 d1 08 00 00 00 00 00  00 90 00 00  00 60 00 00"},
    };
    expect_packets(cases);
}

TEST(CommandPacket, DataBlocks) {
    const std::vector<uint8_t> three = hex_bytes("01 02 04");
    const std::vector<uint8_t> none;
    // Each payload starts with a sixteen-byte header: the padded size, the sequence and two zero
    // words. The length field is 16 plus the padded size, so three bytes padded to 8 give 0x18.
    // The checksum is 0xef ^ 01 ^ 02 ^ 04 = 0xe8. Five pad bytes of 0x10 turn it into 0xf8, and
    // two cancel back to 0xe8.
    const PacketCase cases[] = {
        {"no pad: checksum over the data only", Command::FlashDeflateData{.data = three, .pad_to = 0, .pad_byte = 0xff, .sequence = 7},
         CommandType::FlashDeflateData,
         "00 11 13 00 e8 00 00 00  03 00 00 00  07 00 00 00  00 00 00 00  00 00 00 00  01 02 04"},
        {"odd pad count folds the pad byte in", Command::FlashData{.data = three, .pad_to = 8, .pad_byte = 0x10, .sequence = 1},
         CommandType::FlashData,
         "00 03 18 00 f8 00 00 00  08 00 00 00  01 00 00 00  00 00 00 00  00 00 00 00  01 02 04  10 10 10 10 10"},
        {"even pad count cancels out", Command::MemData{.data = three, .pad_to = 5, .pad_byte = 0x10, .sequence = 0x0102},
         CommandType::MemData,
         "00 07 15 00 e8 00 00 00  05 00 00 00  02 01 00 00  00 00 00 00  00 00 00 00  01 02 04  10 10"},
        {"data longer than pad_to is not cut", Command::MemData{.data = three, .pad_to = 2, .pad_byte = 0x10, .sequence = 0},
         CommandType::MemData,
         "00 07 13 00 e8 00 00 00  03 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  01 02 04"},
        {"empty block", Command::FlashData{.data = none, .pad_to = 0, .pad_byte = 0xff, .sequence = 0}, CommandType::FlashData,
         "00 03 10 00 ef 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00"},
    };
    expect_packets(cases);
}

TEST(CommandPacket, PaddedFlashBlock) {
    std::vector<uint8_t> data(1000, 0x00);
    data[0] = 0x5a;
    const auto bytes = packet(Command::FlashData{.data = data, .pad_to = 1024, .pad_byte = 0xff, .sequence = 3});
    // The eight-byte head, the sixteen-byte block header and the 1024 padded bytes add up exactly,
    // because none of these bytes needs escaping.
    ASSERT_EQ(bytes.size(), 8u + 16 + 1024);
    // Length field 1040, checksum 0xef ^ 0x5a with the 24 pad bytes cancelling out.
    EXPECT_EQ(hex_text(std::span(bytes).first(16)), "00 03 10 04 b5 00 00 00 00 04 00 00 03 00 00 00");
    // Offset 24 is the first data byte, just past both headers.
    EXPECT_EQ(hex_text(std::span(bytes).subspan(24, 1)), "5a");
    // The last 25 bytes are the final zero data byte and the 24 pad bytes.
    EXPECT_EQ(hex_text(std::span(bytes).last(25)), hex_text(hex_bytes("00 " + repeat("ff", 24))));
}

TEST(CommandPacket, FramingBytesInsideAPacketAreEscaped) {
    // 0xef ^ 0x2f makes the checksum an END byte; the data carries an ESC byte.
    const std::vector<uint8_t> data = hex_bytes("2f db db");
    // Escaping makes the packet longer than its length field says. END becomes db dc and ESC
    // becomes db dd, both in the checksum word and in the sequence word 0xc0. The length field
    // 0x13 still counts the 19 unescaped payload bytes.
    EXPECT_EQ(hex_text(packet(Command::FlashData{.data = data, .sequence = 0xc0})),
              hex_text(hex_bytes("00 03 13 00 db dc 00 00 00  03 00 00 00  db dc 00 00 00  00 00 00 00  00 00 00 00"
                                 "  2f db dd db dd")));
}

TEST(CommandPacket, BlockTooLongForTheLengthFieldIsRefused) {
    // This is one byte more than fits: 16 header bytes plus 0xffff - 15 data bytes make 0x10000.
    const std::vector<uint8_t> data(0xffff - 16 + 1, 0x00);
    const std::vector<uint8_t> small(3, 0x00);
    constexpr std::size_t MAX = std::numeric_limits<std::size_t>::max();
    // Too long by the data, by the padding, and by paddings whose sums with the header wrap around.
    const Command commands[] = {Command::FlashData{.data = data},
                                Command::MemData{.data = small, .pad_to = 0xffff - 16 + 1},
                                Command::FlashData{.data = small, .pad_to = MAX},
                                Command::FlashDeflateData{.data = small, .pad_to = MAX - 15}};
    // Each refusal throws BrokenAssumption before any byte reaches the writer, so out stays empty.
    // With pad_to = MAX - 15, the sum 16 + pad_to wraps to 0, so the refusal cannot rest on the
    // wrapped sum alone.
    for (const Command& command : commands) {
        std::vector<uint8_t> out;
        burnkit::VectorWriter writer(out);
        burnkit::SlipEncoder encoder(writer);
        EXPECT_THROW((void)burnkit::command_write(command, encoder), common::BrokenAssumption);
        EXPECT_TRUE(out.empty());
    }
    // This is the largest block that fits: 0xffff - 16 data bytes give a length field of exactly
    // ffff.
    const std::vector<uint8_t> largest(0xffff - 16, 0x00);
    const auto bytes = packet(Command::FlashData{.data = largest});
    EXPECT_EQ(hex_text(std::span(bytes).first(4)), "00 03 ff ff");
}

// Takes `room` bytes, then fails.
class FailingWriter final : public burnkit::ByteWriter {
public:
    explicit FailingWriter(std::size_t room) : room_(room) {}
    // Returns short counts until room_ is used up, then a BrokenPipe error on every later call.
    serial::Result<std::size_t> write(std::span<const uint8_t> bytes) override {
        if (room_ == 0) return common::unexpected(serial::Error::io(serial::IoKind::BrokenPipe, "gone"));
        const std::size_t taken = std::min(room_, bytes.size());
        room_ -= taken;
        return taken;
    }

private:
    // Bytes this writer still accepts; the count only goes down.
    std::size_t room_;
};

TEST(CommandPacket, WriteErrorEndsThePacket) {
    const std::vector<uint8_t> data(64, 0x11);
    const Command commands[] = {Command::Sync{}, Command::FlashDeflateData{.data = data, .pad_to = 100}};
    // Room 0 fails on the first write, 4 fails inside the packet head, and 30 fails inside the
    // payload of either command. Both commands are longer than 30 bytes, since Sync's payload
    // alone is 36.
    for (std::size_t room : {0u, 4u, 30u}) {
        for (const Command& command : commands) {
            FailingWriter writer(room);
            burnkit::SlipEncoder encoder(writer);
            auto written = burnkit::command_write(command, encoder);
            ASSERT_FALSE(written) << room;
            // The writer's error kind comes back unchanged and is not replaced by another.
            EXPECT_EQ(written.error().io_kind, serial::IoKind::BrokenPipe);
        }
    }
}

}  // namespace
