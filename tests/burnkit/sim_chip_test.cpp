/*
 * Exercises SimChip, a simulated chip: tests feed it SLIP-framed commands and decode its output
 * into CommandResponses through frame_of, responses_in, send and status_of. Covered are compressed
 * and plain flash writes with NOR-flash bit rules, how much a begin erases, which block sizes each
 * chip and port accepts, RAM downloads and starting the stub, flash identification through SPI
 * registers, injected faults, and reset sequences on the DTR and RTS lines. A final test runs the
 * chip behind a MemoryLink with a fake clock, so timing, baud changes and per-command time-outs go
 * through a real port interface.
 */
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "burnkit/protocol/command.h"
#include "burnkit/protocol/command_response.h"
#include "serial/memory_link.h"
#include "tests/support/fixtures/fake_clock.h"
#include "tests/support/sim_chip/esp8266_erase_examples.h"
#include "tests/support/sim_chip/sim_chip.h"
#include "tests/support/sim_chip/slip_frames.h"

namespace {

using burnkit::Command;
using burnkit::CommandResponse;
using burnkit::CommandType;
using burnkit::SpiAttachParams;
using serial::LineChange;
using std::chrono::milliseconds;
using testing_support::SimChip;
using testing_support::SimChipMode;
using testing_support::SimChipOptions;
using testing_support::SimResetKind;
using testing_support::SimRomError;
using testing_support::SimWiring;
using Line = LineChange::Line;

// Entry address passed to the chip options and to the MemBegin and MemEnd requests that start the
// stub.
constexpr uint32_t STUB_ENTRY = 0x4037C000;
// Block size used for flash writes; the table test below shows it is the one an ESP32 loader
// accepts for compressed writes.
constexpr uint32_t BLOCK = 0x400;

std::vector<uint8_t> frame_of(const Command& command) {
    // A SLIP_END byte goes before and after the encoded packet. An encoding failure counts against
    // the test, but the bytes are still returned.
    std::vector<uint8_t> out{burnkit::SLIP_END};
    burnkit::VectorWriter writer(out);
    burnkit::SlipEncoder encoder(writer);
    EXPECT_TRUE(burnkit::command_write(command, encoder));
    out.push_back(burnkit::SLIP_END);
    return out;
}

std::vector<uint8_t> frame_of(std::span<const uint8_t> packet) {
    std::vector<uint8_t> out{burnkit::SLIP_END};
    burnkit::VectorWriter writer(out);
    burnkit::SlipEncoder encoder(writer);
    EXPECT_TRUE(encoder.write(packet));
    out.push_back(burnkit::SLIP_END);
    return out;
}

// Every frame in the output is decoded. Frames too short to decode are reported and skipped, so
// the count can be lower than the number of frames.
std::vector<CommandResponse> responses_in(std::span<const uint8_t> bytes) {
    std::vector<CommandResponse> out;
    for (const auto& frame : testing_support::slip_frames(bytes)) {
        auto response = burnkit::decode_command_response(frame);
        EXPECT_TRUE(response) << "a frame too short for a response";
        if (response) out.push_back(*response);
    }
    return out;
}

std::vector<CommandResponse> send(SimChip& chip, const Command& command) {
    chip.feed(frame_of(command));
    // take_output drains what the chip has produced so far, so each call sees only the answers to
    // this one command.
    return responses_in(chip.take_output());
}

// The error byte of the single answer to the request; 0 for success.
uint8_t status_of(SimChip& chip, const Command& command) {
    const auto responses = send(chip, command);
    EXPECT_EQ(responses.size(), 1u) << burnkit::debug_name(command.type());
    // 0xFF stands in when the answer count is wrong, so a missing answer cannot pass as the
    // success value 0.
    if (responses.size() != 1) return 0xFF;
    // The answer must echo the command type in return_op.
    EXPECT_EQ(responses[0].return_op, static_cast<uint8_t>(command.type()));
    return responses[0].failed() ? responses[0].error : 0;
}

uint8_t error_byte(SimRomError error) { return static_cast<uint8_t>(error); }

// A fixed-seed linear congruential generator keeps bits 16 to 23 of its state as each byte. The
// data is the same on every run and hardly compresses, so compressed sizes stay close to the input
// sizes.
std::vector<uint8_t> noise(std::size_t size) {
    std::vector<uint8_t> out(size);
    uint32_t state = 12345;
    for (uint8_t& byte : out) {
        state = state * 1103515245 + 12345;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return out;
}

std::vector<uint8_t> zlib_compress(std::span<const uint8_t> data) {
    // compressBound gives an upper bound for the buffer; compress2 at level 9 then reports the
    // real size, and the vector is shrunk to it.
    uLongf size = compressBound(data.size());
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), 9), Z_OK);
    out.resize(size);
    return out;
}

std::vector<std::span<const uint8_t>> blocks_of(std::span<const uint8_t> data, std::size_t block) {
    std::vector<std::span<const uint8_t>> out;
    // The data is cut into views of block bytes each, with a shorter last one. Empty data still
    // yields one empty block, so a begin never announces zero blocks.
    for (std::size_t at = 0; at < data.size(); at += block) out.push_back(data.subspan(at, std::min(block, data.size() - at)));
    if (out.empty()) out.push_back(data);
    return out;
}

SimChipOptions in_loader(burnkit::Chip chip = burnkit::Chip::Esp32) {
    SimChipOptions options;
    options.chip = chip;
    options.start_in_loader = true;
    options.stub_entry = STUB_ENTRY;
    return options;
}

// Writes the data compressed at the offset to an ESP32 loader as the flash target does, erasing
// the sectors it covers unless told otherwise; gives the error bytes of all answers, in order.
std::vector<uint8_t> deflate_write(SimChip& chip, uint32_t offset, std::span<const uint8_t> data,
                                   std::optional<uint32_t> erase_size = std::nullopt) {
    const auto compressed = zlib_compress(data);
    const auto blocks = blocks_of(compressed, BLOCK);
    // The default erase size rounds the data up to whole 4096-byte sectors, for example 5000 bytes
    // become 8192. Passing 0 writes without erasing.
    const auto erase = erase_size.value_or(static_cast<uint32_t>((data.size() + 4095) / 4096 * 4096));
    std::vector<uint8_t> statuses{
        status_of(chip, Command::FlashDeflateBegin{erase, static_cast<uint32_t>(blocks.size()), BLOCK, offset, false})};
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // Each data block carries its position as its sequence number, starting at 0; the loader
        // rejects gaps, as the refusal test shows.
        statuses.push_back(status_of(chip, Command::FlashDeflateData{blocks[i], 0, 0xFF, static_cast<uint32_t>(i)}));
    }
    statuses.push_back(status_of(chip, Command::FlashDeflateEnd{false}));
    return statuses;
}

TEST(SimChipFlash, CompressedWriteIsInflatedIntoFlashByteForByte) {
    SimChip chip(in_loader());
    // 5000 noisy bytes compress to more than three 0x400 blocks, which the check that statuses
    // exceed 4 (begin, data blocks, end) relies on.
    const auto data = noise(5000);  // barely compressible: several blocks
    const auto statuses = deflate_write(chip, 0x10000, data);
    EXPECT_GT(statuses.size(), 4u);
    EXPECT_EQ(statuses, std::vector<uint8_t>(statuses.size(), 0));
    EXPECT_EQ(chip.flash(0x10000, data.size()), data);
    // The bytes just before and just after the written range must still read as erased 0xFF.
    EXPECT_EQ(chip.flash(0x10000 - 16, 16), std::vector<uint8_t>(16, 0xFF));
    EXPECT_EQ(chip.flash(0x10000 + 5000, 16), std::vector<uint8_t>(16, 0xFF));
    EXPECT_EQ(chip.mode(), SimChipMode::Loader);
}

TEST(SimChipFlash, IsNorFlashWhereOnlyAnEraseSetsBits) {
    SimChip chip(in_loader());
    const std::vector<uint8_t> first(4096, 0x0F);
    const std::vector<uint8_t> second(4096, 0x3C);
    const auto all_taken = [](const std::vector<uint8_t>& statuses) {
        return statuses == std::vector<uint8_t>(statuses.size(), 0);
    };
    EXPECT_TRUE(all_taken(deflate_write(chip, 0x10000, first)));
    EXPECT_EQ(chip.flash(0x10000, 4096), first);
    // An erase size of 0 skips erasing, so NOR writes can only clear bits: 0x0F AND 0x3C gives
    // 0x0C. The normal write after it erases first and stores 0x3C exactly.
    EXPECT_TRUE(all_taken(deflate_write(chip, 0x10000, second, 0)));
    EXPECT_EQ(chip.flash(0x10000, 4096), std::vector<uint8_t>(4096, 0x0C)) << "bits set without an erase";
    EXPECT_TRUE(all_taken(deflate_write(chip, 0x10000, second)));
    EXPECT_EQ(chip.flash(0x10000, 4096), second);
}

TEST(SimChipFlash, BeginsTakeOnlyTheBlockSizeOfTheChipAndItsPort) {
    struct Case {
        burnkit::Chip chip;
        bool usb_otg;
        CommandType begin;
        uint32_t block_size;
        bool taken;
    };
    using burnkit::Chip;
    // Each case starts a new chip in its loader and checks whether the begin accepts the block
    // size. The S2 over USB-OTG takes 0x800 for both flash and RAM, and the C3 ignores the usb_otg
    // flag and keeps 0x400.
    const Case cases[] = {
        {Chip::Esp32, false, CommandType::FlashDeflateBegin, 0x400, true},
        {Chip::Esp32, false, CommandType::FlashDeflateBegin, 0x4000, false},
        {Chip::Esp32, false, CommandType::FlashDeflateBegin, 0x800, false},
        {Chip::Esp32, false, CommandType::MemBegin, 0x1800, true},
        {Chip::Esp32, false, CommandType::MemBegin, 0x800, false},
        {Chip::Esp32s2, false, CommandType::FlashDeflateBegin, 0x400, true},
        {Chip::Esp32s2, false, CommandType::MemBegin, 0x800, false},
        {Chip::Esp32s2, true, CommandType::FlashDeflateBegin, 0x800, true},
        {Chip::Esp32s2, true, CommandType::FlashDeflateBegin, 0x400, false},
        {Chip::Esp32s2, true, CommandType::MemBegin, 0x800, true},
        {Chip::Esp32s2, true, CommandType::MemBegin, 0x1800, false},
        {Chip::Esp32c3, true, CommandType::FlashDeflateBegin, 0x400, true},  // only the S2 has that port
        {Chip::Esp8266, false, CommandType::FlashBegin, 0x400, true},
        {Chip::Esp8266, false, CommandType::FlashBegin, 0x800, false},
    };
    for (const Case& c : cases) {
        SimChipOptions options = in_loader(c.chip);
        options.usb_otg = c.usb_otg;
        SimChip chip(options);
        // Loaders of chips other than the ESP32 and ESP8266 require the encryption word, so the
        // flag is set for them to keep the check on block size alone.
        const bool encryption_word = c.chip != Chip::Esp32 && c.chip != Chip::Esp8266;
        const Command begin = c.begin == CommandType::MemBegin
                                  ? Command(Command::MemBegin{0, 0, c.block_size, 0x3FFB0000, false})
                              : c.begin == CommandType::FlashBegin
                                  ? Command(Command::FlashBegin{0, 0, c.block_size, 0, false})
                                  : Command(Command::FlashDeflateBegin{0, 0, c.block_size, 0, encryption_word});
        EXPECT_EQ(status_of(chip, begin), c.taken ? 0 : error_byte(SimRomError::InvalidMessage))
            << burnkit::debug_name(c.chip) << (c.usb_otg ? " on USB-OTG " : " ") << burnkit::debug_name(c.begin)
            << " with blocks of 0x" << std::hex << c.block_size;
    }
}

// Starts the stub on a chip in its loader.
void start_stub(SimChip& chip) {
    // The four bytes go in one block of 0x1800 at STUB_ENTRY. The output after MemEnd is discarded
    // because, besides the answer, it carries the stub's greeting, as the stub test below shows.
    const std::vector<uint8_t> code{1, 2, 3, 4};
    EXPECT_EQ(status_of(chip, Command::MemBegin{4, 1, 0x1800, STUB_ENTRY, false}), 0);
    EXPECT_EQ(status_of(chip, Command::MemData{code, 4, 0x00, 0}), 0);
    chip.feed(frame_of(Command::MemEnd{false, STUB_ENTRY}));
    (void)chip.take_output();
    EXPECT_EQ(chip.mode(), SimChipMode::Stub);
}

TEST(SimChipFlash, BeginErasesWhatItAnnouncesAsTheRomDoes) {
    using burnkit::Chip;
    struct Case {
        std::string name;
        Chip chip;
        bool stub;
        uint32_t size;    // announced
        uint32_t offset;
        uint32_t first;   // erased from here
        uint32_t end;     // up to here
    };
    // ESP32-family ROMs erase the announced size counted from the start of the offset's sector:
    // 0x1000 at 0x10800 clears 0x10000 to 0x11000, and 0x1001 bytes need two sectors. The ESP8266
    // ROM at 0x10800 clears two sectors, and the ESP8266 stub clears exactly 53248 bytes, which is
    // 13 sectors, ending at 0x1D000.
    std::vector<Case> cases = {
        {"ESP32 ROM: announced size, from the offset's sector", Chip::Esp32, false, 0x1000, 0x10800, 0x10000, 0x11000},
        {"ESP32 ROM: a byte over a sector", Chip::Esp32c3, false, 0x1001, 0x10000, 0x10000, 0x12000},
        {"ESP32 stub", Chip::Esp32c3, true, 0x1000, 0x10800, 0x10000, 0x11000},
        {"ESP8266 ROM off a sector boundary", Chip::Esp8266, false, 0x1000, 0x10800, 0x10000, 0x12000},
        {"ESP8266 stub: no extra sectors", Chip::Esp8266, true, 53248, 0x10000, 0x10000, 0x1D000},
    };
    for (const auto& c : testing_support::ESP8266_ERASE_EXAMPLES) {
        // Each worked example announces c.erase bytes at c.addr and expects exactly
        // rom_erased_sectors sectors of 4096 bytes cleared from that address.
        cases.push_back({fmt::format("worked example: {} bytes at 0x{:X}", c.length, c.addr), Chip::Esp8266, false,
                         c.erase, c.addr, c.addr, c.addr + c.rom_erased_sectors * 4096});
    }
    constexpr uint32_t SPAN = 0x80000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimChip chip(in_loader(c.chip));
        // The flash is zeroed first so that erased bytes (0xFF) stand out, and mismatch then finds
        // the first byte outside the expected erased range.
        chip.set_flash(0, std::vector<uint8_t>(SPAN, 0x00));
        if (c.stub) start_stub(chip);
        const bool deflate = c.chip != Chip::Esp8266;
        // Only ROM loaders of newer chips take the encryption word; the stub refuses it, as its
        // own test shows.
        const bool encryption_word = deflate && c.chip != Chip::Esp32 && !c.stub;
        const Command begin = deflate ? Command(Command::FlashDeflateBegin{c.size, 1, BLOCK, c.offset, encryption_word})
                                      : Command(Command::FlashBegin{c.size, 1, BLOCK, c.offset, false});
        ASSERT_EQ(status_of(chip, begin), 0);
        std::vector<uint8_t> expected(SPAN, 0x00);
        std::fill(expected.begin() + c.first, expected.begin() + c.end, 0xFF);
        const auto flash = chip.flash(0, SPAN);
        const auto first_wrong = std::mismatch(flash.begin(), flash.end(), expected.begin()).first;
        EXPECT_EQ(first_wrong, flash.end()) << "first wrong byte at 0x" << std::hex << (first_wrong - flash.begin());
    }
}

TEST(SimChipRam, AShortBlockEndsTheWrite) {
    SimChip chip(in_loader());
    const auto code = noise(0x1800 + 100);
    // The begin announces 0x1900 bytes in two blocks of 0x1800. A first block of only 100 bytes is
    // accepted and ends the write, so the next block fails.
    EXPECT_EQ(status_of(chip, Command::MemBegin{static_cast<uint32_t>(code.size()), 2, 0x1800, 0x3FFB0000, false}), 0);
    EXPECT_EQ(status_of(chip, Command::MemData{std::span(code).first(100), 4, 0x00, 0}), 0);
    EXPECT_EQ(status_of(chip, Command::MemData{std::span(code).subspan(100), 4, 0x00, 1}),
              error_byte(SimRomError::FailedToAct));
}

TEST(SimChipFlash, PlainWriteOnEsp8266StoresPaddedBlocks) {
    SimChip chip(in_loader(burnkit::Chip::Esp8266));
    const auto data = noise(1500);
    // 1500 bytes go in two blocks of 0x400 each: 1024 bytes and then 476.
    EXPECT_EQ(status_of(chip, Command::FlashBegin{4096, 2, BLOCK, 0x3000, false}), 0);
    EXPECT_EQ(status_of(chip, Command::FlashData{std::span(data).first(BLOCK), BLOCK, 0xFF, 0}), 0);
    EXPECT_EQ(status_of(chip, Command::FlashData{std::span(data).subspan(BLOCK), BLOCK, 0xFF, 1}), 0);
    EXPECT_EQ(status_of(chip, Command::FlashEnd{false}), 0);
    EXPECT_EQ(chip.flash(0x3000, data.size()), data);
    // The 548 bytes from 1500 up to the end of the second block (2048) read 0xFF.
    EXPECT_EQ(chip.flash(0x3000 + 1500, 2 * BLOCK - 1500), std::vector<uint8_t>(2 * BLOCK - 1500, 0xFF));
}

TEST(SimChipFlash, LoaderRefusesBlocksThatDoNotFitTheWrite) {
    const auto data = noise(3000);
    const auto compressed = zlib_compress(data);
    const auto blocks = blocks_of(compressed, BLOCK);
    // The case table relies on exactly three compressed blocks, so 3000 noisy bytes must compress
    // to between 2049 and 3072 bytes.
    ASSERT_EQ(blocks.size(), 3u);
    const auto data_request = [](std::span<const uint8_t> block, uint32_t sequence) {
        return Command{Command::FlashDeflateData{block, 0, 0xFF, sequence}};
    };
    auto packet = testing_support::slip_frames(frame_of(data_request(blocks[0], 0))).at(0);
    packet[4] ^= 0x01;  // the checksum's low byte
    const auto bad_checksum = frame_of(packet);

    struct Case {
        std::string name;
        std::vector<std::vector<uint8_t>> frames;  // after a begin announcing the 3 blocks
        SimRomError expected;                      // the answer to the last frame
    };
    // Each case starts a new chip in its loader and sends the frames after a begin that announces
    // 3 blocks. Only the answer to the last frame is checked, since responses is replaced on every
    // frame. Raw noise sent as a block fails inflation, giving DeflateError.
    const Case cases[] = {
        {"sequence skips a block", {frame_of(data_request(blocks[0], 0)), frame_of(data_request(blocks[2], 2))},
         SimRomError::FailedToAct},
        {"sequence starts at 1", {frame_of(data_request(blocks[0], 1))}, SimRomError::FailedToAct},
        {"checksum mismatch", {bad_checksum}, SimRomError::InvalidCrc},
        {"short block before the last", {frame_of(data_request(blocks[0].first(100), 0))},
         SimRomError::InvalidMessage},
        {"block longer than the block size", {frame_of(data_request(std::span(compressed).first(BLOCK + 1), 0))},
         SimRomError::InvalidMessage},
        {"more blocks than announced",
         {frame_of(data_request(blocks[0], 0)), frame_of(data_request(blocks[1], 1)), frame_of(data_request(blocks[2], 2)),
          frame_of(data_request(blocks[2], 3))},
         SimRomError::FailedToAct},
        {"end before every block came",
         {frame_of(data_request(blocks[0], 0)), frame_of(data_request(blocks[1], 1)),
          frame_of(Command::FlashDeflateEnd{false})},
         SimRomError::FailedToAct},
        {"not zlib data", {frame_of(data_request(std::span(data).first(BLOCK), 0))}, SimRomError::DeflateError},
    };
    for (const Case& c : cases) {
        SimChip chip(in_loader());
        ASSERT_EQ(status_of(chip, Command::FlashDeflateBegin{4096, 3, BLOCK, 0, false}), 0) << c.name;
        std::vector<CommandResponse> responses;
        for (const auto& frame : c.frames) {
            chip.feed(frame);
            responses = responses_in(chip.take_output());
        }
        ASSERT_EQ(responses.size(), 1u) << c.name;
        EXPECT_TRUE(responses[0].failed()) << c.name;
        EXPECT_EQ(responses[0].error, error_byte(c.expected)) << c.name;
    }
}

TEST(SimChipFlash, EncryptionWordBelongsToTheLoaderOfNewerChips) {
    struct Case {
        burnkit::Chip chip;
        bool encryption_word;
        uint8_t expected;
    };
    // In these cases only the ESP32 loader refuses the word, while the S3 and C3 loaders refuse a
    // begin without it.
    const Case cases[] = {
        {burnkit::Chip::Esp32, false, 0},
        {burnkit::Chip::Esp32, true, error_byte(SimRomError::InvalidMessage)},
        {burnkit::Chip::Esp32s3, true, 0},
        {burnkit::Chip::Esp32s3, false, error_byte(SimRomError::InvalidMessage)},
        {burnkit::Chip::Esp32c3, true, 0},
    };
    for (const Case& c : cases) {
        SimChip chip(in_loader(c.chip));
        EXPECT_EQ(status_of(chip, Command::FlashDeflateBegin{4096, 1, BLOCK, 0, c.encryption_word}), c.expected)
            << burnkit::debug_name(c.chip) << " " << c.encryption_word;
    }
}

// The SPI controller registers of a chip, as the flasher's identification uses them.
struct SpiLayout {
    burnkit::Chip chip;
    uint32_t base;
    uint32_t user;
    uint32_t user2;
    uint32_t data0;
    uint32_t read_length;  // 0: the ESP8266's user 1 register at base + 0x20 instead
};

uint32_t read_register(SimChip& chip, uint32_t address) {
    const auto responses = send(chip, Command::ReadReg{address});
    EXPECT_EQ(responses.size(), 1u);
    // Gives the value field of the single answer, or 0 when nothing came back.
    return responses.empty() ? 0 : responses[0].value;
}

void write_register(SimChip& chip, uint32_t address, uint32_t value) {
    EXPECT_EQ(status_of(chip, Command::WriteReg{address, value}), 0);
}

// Runs the identification user command; gives the command register afterwards and data word 0.
std::pair<uint32_t, uint32_t> identify(SimChip& chip, const SpiLayout& spi) {
    write_register(chip, spi.base + spi.user, 0x90000000);
    write_register(chip, spi.base + spi.user2, 0x7000009F);
    // The ESP8266 layout has no read-length register, so its length goes into the register at base
    // + 0x20, as the field's comment says.
    if (spi.read_length != 0) {
        write_register(chip, spi.base + spi.read_length, 23);
    } else {
        write_register(chip, spi.base + 0x20, 0x1700);
    }
    write_register(chip, spi.base + spi.data0, 0);
    write_register(chip, spi.base, 0x40000);
    return {read_register(chip, spi.base), read_register(chip, spi.base + spi.data0)};
}

TEST(SimChipFlashId, IdentificationAnswersWithTheWordOfTheAttachedPinSet) {
    const SpiAttachParams second{.clk = 6, .q = 17, .d = 8, .hd = 11, .cs = 16};
    const SpiLayout layouts[] = {
        {burnkit::Chip::Esp32, 0x3FF42000, 0x1C, 0x24, 0x80, 0x2C},
        {burnkit::Chip::Esp32s2, 0x3F402000, 0x18, 0x20, 0x58, 0x28},
        {burnkit::Chip::Esp32c3, 0x60002000, 0x18, 0x20, 0x58, 0x28},
        {burnkit::Chip::Esp8266, 0x60000200, 0x1C, 0x24, 0x40, 0},
    };
    for (const SpiLayout& spi : layouts) {
        SimChipOptions options = in_loader(spi.chip);
        // The identification word depends on the pins last attached: default parameters give the
        // first word and the second pin set gives the other.
        options.flash_ids = {{SpiAttachParams{}, 0x00FF11C8}, {second, 0x001840EF}};
        SimChip chip(options);
        const auto name = burnkit::debug_name(spi.chip);
        EXPECT_EQ(chip.flash_size(), 16u << 20) << name;
        EXPECT_EQ(identify(chip, spi).second, 0xFFFFFFFFu) << name << ": nothing attached yet";
        if (spi.chip == burnkit::Chip::Esp8266) {
            // The ESP8266 case sends no SpiAttach here; after a FlashBegin, identification answers
            // with the word of the default pins.
            EXPECT_EQ(status_of(chip, Command::FlashBegin{0, 0, BLOCK, 0, false}), 0);
            EXPECT_EQ(identify(chip, spi), std::make_pair(0u, 0x00FF11C8u)) << name;
            continue;
        }
        EXPECT_EQ(status_of(chip, Command::SpiAttach{SpiAttachParams{}}), 0);
        EXPECT_EQ(identify(chip, spi), std::make_pair(0u, 0x00FF11C8u)) << name;
        EXPECT_EQ(status_of(chip, Command::SpiAttach{second}), 0);
        EXPECT_EQ(identify(chip, spi), std::make_pair(0u, 0x001840EFu)) << name;
    }
}

TEST(SimChipFlashId, BusyControllerNeverClearsTheStartBit) {
    SimChipOptions options = in_loader();
    options.spi_busy_forever = true;
    SimChip chip(options);
    EXPECT_EQ(status_of(chip, Command::SpiAttach{SpiAttachParams{}}), 0);
    // With the controller kept busy, the start bit stays set after identify.
    EXPECT_EQ(identify(chip, {burnkit::Chip::Esp32, 0x3FF42000, 0x1C, 0x24, 0x80, 0x2C}).first & 0x40000, 0x40000u);
}

TEST(SimChipFaults, ShapeTheAnswersOfTheChosenRequests) {
    using Fault = testing_support::SimFault;
    struct Case {
        std::string name;
        Fault fault;
        std::vector<std::string> answers;  // to three register reads in a row
    };
    // Builds a fault aimed at ReadReg requests. nth counts from 1, times 0 keeps the fault on from
    // then on, the error is InvalidCrc (byte 7, shown as "e7"), and stale asks for three stale
    // answers.
    const auto fault = [](Fault::Kind kind, uint32_t nth, uint32_t times = 1) {
        Fault out;
        out.kind = kind;
        out.command = CommandType::ReadReg;
        out.nth = nth;
        out.times = times;
        out.error = SimRomError::InvalidCrc;
        out.stale = 3;
        return out;
    };
    // Each answer is coded as "r" for a good read, "e" plus the error byte for a failed one, "s"
    // for each answer with another return_op, "" for no output, and "broken" for output in which
    // no complete frame is found.
    const Case cases[] = {
        {"silence on the second", fault(Fault::Kind::Silence, 2), {"r", "", "r"}},
        {"error status from the second on", fault(Fault::Kind::ErrorStatus, 2, 0), {"r", "e7", "e7"}},
        {"stale responses first", fault(Fault::Kind::StaleResponses, 1), {"sssr", "r", "r"}},
        {"broken frame on the third", fault(Fault::Kind::BrokenFrame, 3), {"r", "r", "broken"}},
        {"vanish after the first", fault(Fault::Kind::Vanish, 1), {"r", "", ""}},
    };
    for (const Case& c : cases) {
        SimChipOptions options = in_loader();
        options.faults = {c.fault};
        SimChip chip(options);
        std::vector<std::string> answers;
        for (int i = 0; i < 3; ++i) {
            chip.feed(frame_of(Command::ReadReg{testing_support::SIM_MAGIC_REGISTER}));
            const auto output = chip.take_output();
            // "broken" is set only when there was output but none of it could be cut into frames.
            std::string answer = output.empty() || !testing_support::slip_frames(output).empty() ? "" : "broken";
            for (const CommandResponse& response : responses_in(output)) {
                if (response.return_op != static_cast<uint8_t>(CommandType::ReadReg)) {
                    answer += "s";
                } else {
                    answer += response.failed() ? "e" + std::to_string(response.error) : "r";
                }
            }
            answers.push_back(answer);
        }
        EXPECT_EQ(answers, c.answers) << c.name;
    }
}

struct LineSet {
    Line line;
    bool level;
    int at_ms;
};

void set_lines(SimChip& chip, std::span<const LineSet> sets) {
    // Times are offsets from a start one hour into the clock, and each change is applied in the
    // given order as coming from the host end.
    const common::Clock::TimePoint start{std::chrono::hours(1)};
    for (const LineSet& set : sets) {
        chip.line_change(LineChange{serial::LinkEnd::Host, set.line, set.level, start + milliseconds(set.at_ms)});
    }
}

TEST(SimChipReset, EntersTheLoaderOnlyAfterTheRightSequence) {
    const std::vector<LineSet> classic{
        {Line::Dtr, false, 0}, {Line::Rts, true, 0}, {Line::Dtr, true, 100}, {Line::Rts, false, 100}, {Line::Dtr, false, 150}};
    const std::vector<LineSet> classic_extra{
        {Line::Dtr, false, 0}, {Line::Rts, true, 0}, {Line::Dtr, true, 100}, {Line::Rts, false, 100}, {Line::Dtr, false, 600}};
    const std::vector<LineSet> swapped{
        {Line::Rts, true, 0}, {Line::Dtr, false, 0}, {Line::Dtr, true, 100}, {Line::Rts, false, 100}, {Line::Dtr, false, 150}};
    const std::vector<LineSet> short_hold{
        {Line::Dtr, false, 0}, {Line::Rts, true, 0}, {Line::Dtr, true, 20}, {Line::Rts, false, 20}, {Line::Dtr, false, 70}};
    const std::vector<LineSet> slow_release{
        {Line::Dtr, false, 0}, {Line::Rts, true, 0}, {Line::Dtr, true, 100}, {Line::Rts, false, 300}, {Line::Dtr, false, 350}};
    const std::vector<LineSet> usb_jtag{{Line::Dtr, false, 0}, {Line::Rts, false, 0},   {Line::Dtr, true, 100},
                                        {Line::Rts, false, 100}, {Line::Rts, true, 200}, {Line::Dtr, false, 200},
                                        {Line::Rts, true, 200},  {Line::Dtr, false, 300}, {Line::Rts, false, 300}};
    struct Case {
        std::string name;
        SimWiring wiring;
        std::vector<LineSet> sets;
        std::optional<SimResetKind> recorded;
        std::vector<milliseconds> waits;
        bool in_loader;
    };
    // waits holds the gaps between the steps of a sequence, for example 100 ms and then 50 ms for
    // classic, or 500 ms when its last step comes at 600. Starting with RTS before DTR, a 20 ms
    // hold, or releasing RTS 200 ms after DTR goes high is not recognized at all. A sequence meant
    // for the other wiring is recorded but has no effect, and the chip keeps running its
    // application.
    const Case cases[] = {
        {"classic", SimWiring::Classic, classic, SimResetKind::ClassicToLoader, {milliseconds(100), milliseconds(50)}, true},
        {"classic with extra delay", SimWiring::Classic, classic_extra, SimResetKind::ClassicToLoader,
         {milliseconds(100), milliseconds(500)}, true},
        {"RTS before DTR", SimWiring::Classic, swapped, std::nullopt, {}, false},
        {"reset held too briefly", SimWiring::Classic, short_hold, std::nullopt, {}, false},
        {"release steps far apart", SimWiring::Classic, slow_release, std::nullopt, {}, false},
        {"USB-Serial-JTAG", SimWiring::UsbSerialJtag, usb_jtag, SimResetKind::UsbJtagToLoader,
         {milliseconds(100), milliseconds(100), milliseconds(100)}, true},
        {"USB-Serial-JTAG sequence on classic wiring", SimWiring::Classic, usb_jtag, SimResetKind::UsbJtagToLoader,
         {milliseconds(100), milliseconds(100), milliseconds(100)}, false},
        {"classic sequence on USB-Serial-JTAG", SimWiring::UsbSerialJtag, classic, SimResetKind::ClassicToLoader,
         {milliseconds(100), milliseconds(50)}, false},
    };
    for (const Case& c : cases) {
        SimChipOptions options;
        options.wiring = c.wiring;
        SimChip chip(options);
        set_lines(chip, c.sets);
        const auto resets = chip.resets();
        ASSERT_EQ(resets.size(), c.recorded ? 1u : 0u) << c.name;
        if (c.recorded) {
            EXPECT_EQ(resets[0].kind, *c.recorded) << c.name;
            EXPECT_EQ(resets[0].took_effect, c.in_loader) << c.name;
            EXPECT_EQ(resets[0].waits, std::vector<common::Clock::Duration>(c.waits.begin(), c.waits.end())) << c.name;
        }
        EXPECT_EQ(chip.mode(), c.in_loader ? SimChipMode::Loader : SimChipMode::Application) << c.name;
        // Only a chip in its loader answers.
        EXPECT_EQ(send(chip, Command::Sync{}).size(), c.in_loader ? 8u : 0u) << c.name;
    }
}

TEST(SimChipReset, RtsPulseAfterFlashingStartsTheApplication) {
    SimChip chip(in_loader());
    // A 100 ms RTS pulse on a chip in its loader counts as a reset to the application.
    const LineSet pulse[] = {{Line::Rts, true, 0}, {Line::Rts, false, 100}};
    set_lines(chip, pulse);
    const auto resets = chip.resets();
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].kind, SimResetKind::ClassicToApplication);
    EXPECT_EQ(chip.mode(), SimChipMode::Application);
}

TEST(SimChipSync, AnswersWithSevenExtraResponsesAfterTheIgnoredOnes) {
    SimChipOptions options = in_loader();
    options.unanswered_syncs = 2;
    SimChip chip(options);
    // The first two syncs are ignored and get no answer. The third gets one answer plus seven
    // extra, all successful.
    EXPECT_TRUE(send(chip, Command::Sync{}).empty());
    EXPECT_TRUE(send(chip, Command::Sync{}).empty());
    const auto responses = send(chip, Command::Sync{});
    ASSERT_EQ(responses.size(), 8u);
    for (const CommandResponse& response : responses) {
        EXPECT_EQ(response.return_op, static_cast<uint8_t>(CommandType::Sync));
        EXPECT_FALSE(response.failed());
    }
    // Ignored syncs are still recorded, so three Sync commands are listed.
    EXPECT_EQ(chip.commands(CommandType::Sync).size(), 3u);
}

TEST(SimChipStub, StartsAtItsEntryWithTheGreetingAndTakesTheStubForms) {
    SimChip chip(in_loader(burnkit::Chip::Esp32s3));
    const std::vector<uint8_t> code{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(status_of(chip, Command::MemBegin{6, 1, 0x1800, STUB_ENTRY, false}), 0);
    EXPECT_EQ(status_of(chip, Command::MemData{code, 4, 0x00, 0}), 0);
    chip.feed(frame_of(Command::MemEnd{false, STUB_ENTRY}));
    const auto frames = testing_support::slip_frames(chip.take_output());
    // MemEnd yields two frames: its answer, and then the stub's greeting as a separate raw frame.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0][1], static_cast<uint8_t>(CommandType::MemEnd));
    EXPECT_EQ(std::string(frames[1].begin(), frames[1].end()), "OHAI");
    EXPECT_EQ(chip.mode(), SimChipMode::Stub);
    EXPECT_EQ(chip.ram(STUB_ENTRY, code.size()), code);

    const SpiAttachParams pins{};
    const uint8_t invalid = error_byte(SimRomError::InvalidMessage);
    // In the stub, the ROM form SpiAttach is refused, while SpiAttachStub is accepted.
    EXPECT_EQ(status_of(chip, Command::SpiAttach{pins}), invalid);
    EXPECT_EQ(status_of(chip, Command::SpiAttachStub{pins}), 0);
    EXPECT_EQ(status_of(chip, Command::FlashDeflateBegin{4096, 1, BLOCK, 0, true}), invalid);
    EXPECT_EQ(status_of(chip, Command::FlashDeflateBegin{4096, 1, BLOCK, 0, false}), 0);
    // The stub refuses a baud change whose second value is 0 and accepts it with 115200, then runs
    // at the new rate.
    EXPECT_EQ(status_of(chip, Command::ChangeBaud{460800, 0}), error_byte(SimRomError::FailedToAct));
    EXPECT_EQ(status_of(chip, Command::ChangeBaud{460800, 115200}), 0);
    EXPECT_EQ(chip.baud(), 460800u);
}

TEST(SimChipLink, AnswersBehindTheLinkAndSwitchesSpeedAfterTheBaudChange) {
    testing_support::FakeClock clock;
    auto link = std::make_shared<serial::MemoryLink>(clock);
    auto chip = std::make_shared<SimChip>();
    chip->attach(link);
    // The host end opens at 115200 with a 100 ms time-out, and the DTR/RTS steps with fake-clock
    // sleeps of 100 ms and 50 ms below follow the classic loader sequence.
    auto opened = link->open(serial::LinkEnd::Host, "host", 115200, milliseconds(100));
    ASSERT_TRUE(opened);
    serial::Port& host = **opened;

    ASSERT_TRUE(host.set_dtr(false));
    ASSERT_TRUE(host.set_rts(true));
    clock.sleep(milliseconds(100));
    ASSERT_TRUE(host.set_dtr(true));
    ASSERT_TRUE(host.set_rts(false));
    clock.sleep(milliseconds(50));
    ASSERT_TRUE(host.set_dtr(false));
    ASSERT_EQ(chip->mode(), SimChipMode::Loader);

    const auto request = [&host](const Command& command) {
        EXPECT_TRUE(host.write_all(frame_of(command)));
        std::vector<uint8_t> received;
        std::vector<uint8_t> buffer(4096);
        while (auto got = host.read(buffer)) received.insert(received.end(), buffer.begin(), buffer.begin() + *got);
        return responses_in(received);
    };
    EXPECT_EQ(request(Command::Sync{}).size(), 8u);
    ASSERT_TRUE(host.set_timeout(milliseconds(250)));
    // Unlike the stub, the ROM loader accepts 0 as the second baud value.
    ASSERT_EQ(request(Command::ChangeBaud{460800, 0}).size(), 1u);
    EXPECT_EQ(chip->baud(), 460800u);
    // The chip now runs at 460800 while the host still uses 115200, so the request arrives
    // unreadable and gets no answer.
    EXPECT_TRUE(request(Command::ReadReg{testing_support::SIM_MAGIC_REGISTER}).empty());  // garbled on the way
    ASSERT_TRUE(host.set_baud_rate(460800));
    const auto magic = request(Command::ReadReg{testing_support::SIM_MAGIC_REGISTER});
    ASSERT_EQ(magic.size(), 1u);
    EXPECT_EQ(magic[0].value, 0x00F01D83u);

    // Each request is recorded with the host's time-out at its arrival.
    std::vector<std::optional<serial::Timeout>> timeouts;
    for (const auto& command : chip->commands()) timeouts.push_back(command.timeout);
    const std::vector<std::optional<serial::Timeout>> expected{milliseconds(100), milliseconds(250), milliseconds(250)};
    // Four requests were sent but only three are listed, because the garbled ReadReg was never
    // recorded. Sync arrived under the 100 ms time-out, and the others under 250 ms.
    EXPECT_EQ(timeouts, expected);
}

}  // namespace
