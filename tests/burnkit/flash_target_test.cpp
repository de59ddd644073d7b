/*
 * Drives the flash and RAM targets against a simulated chip and judges them by what the chip
 * recorded: the bytes in its flash and RAM, the requests it received with their words, payloads
 * and time-outs, and the mode it ended in. Each test builds its own SimBoard, connects a flasher,
 * writes, then inspects board.chip. Tests that load the stub capture stdout around connect. Noise
 * data keeps compressed sizes close to raw sizes, so block counts can be predicted from the
 * length.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "burnkit/flash_target/esp8266.h"
#include "burnkit/flash_target/flash_progress.h"
#include "burnkit/flash_target/ram.h"
#include "burnkit/flash_target/write_progress.h"
#include "tests/support/fixtures/captured_stdout.h"
#include "tests/support/fixtures/synthetic_stub.h"
#include "tests/support/sim_chip/esp8266_erase_examples.h"
#include "tests/support/sim_chip/sim_board.h"

namespace {

using namespace burnkit;
using testing_support::SimBoard;
using testing_support::SimChipMode;
using testing_support::SimChipOptions;
using testing_support::SimReceivedCommand;
using testing_support::SyntheticStub;
using std::chrono::milliseconds;

// Incompressible bytes: zlib stores them, so their compressed length follows their length.
std::vector<uint8_t> noise(std::size_t size, uint32_t seed = 7) {
    // A fixed seed makes each image the same on every run; different seeds give different images
    // for overwrite tests.
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(generator());
    return bytes;
}

// Counts the requests of one type the simulated chip has received since the board was built,
// connect's included.
std::size_t count(SimBoard& board, CommandType type) { return board.chip->commands(type).size(); }

TEST(WriteBinToFlash, ReadsBackByteForByte) {
    // Indexed with a bool: false (0) gives FlashDeflateBegin for the ESP32, true (1) gives
    // FlashBegin for the ESP8266, whose blocks go out as FlashData instead of FlashDeflateData.
    const CommandType begin_of[] = {CommandType::FlashDeflateBegin, CommandType::FlashBegin};
    for (Chip chip : {Chip::Esp32, Chip::Esp8266}) {
        const CommandType begin = begin_of[chip == Chip::Esp8266];
        // Sizes sit on either side of the 1024-byte flash block and of the 4096-byte sector; 0 is
        // the empty image.
        for (std::size_t size : {0, 1, 1013, 1014, 1023, 1024, 1025, 2037, 4097, 70000}) {
            SCOPED_TRACE(fmt::format("{} with {} bytes", chip, size));
            SimBoard board(chip);
            auto flasher = board.connect();
            ASSERT_TRUE(flasher) << debug_text(flasher.error());
            const std::vector<uint8_t> data = noise(size);

            auto written = flasher->write_bin_to_flash(0x10000, data);
            ASSERT_TRUE(written) << debug_text(written.error());

            EXPECT_EQ(board.chip->flash(0x10000, size), data);
            // Bytes from the image's end to the next 4096 boundary: 1025 gives 3071, while 4096
            // gives (4096 - 0) % 4096 = 0, and 0 bytes also gives 0.
            const std::size_t rest_of_sector = (4096 - size % 4096) % 4096;
            EXPECT_EQ(board.chip->flash(0x10000 + size, rest_of_sector), std::vector<uint8_t>(rest_of_sector, 0xFF))
                << "the write changed flash after the image";
            // Word 1 of the last begin request is the block count the flasher announced; it must
            // equal the data blocks actually sent.
            const auto announced = board.chip->commands(begin).back().word(1);
            const auto blocks = chip == Chip::Esp8266 ? count(board, CommandType::FlashData)
                                                      : count(board, CommandType::FlashDeflateData);
            EXPECT_EQ(blocks, announced);
            EXPECT_EQ(board.chip->mode(), SimChipMode::Application);
        }
    }
}

// Writes a second, different image at the same address over a fresh connection; the cases cover
// equal, shorter and longer second images and several addresses, down to 0 on the ESP8266.
TEST(WriteBinToFlash, SecondImageOverTheFirstReadsBack) {
    struct Case {
        Chip chip;
        uint32_t addr;
        std::size_t first;
        std::size_t second;
    };
    const Case cases[] = {
        {Chip::Esp32, 0x10000, 70000, 70000},   {Chip::Esp32, 0x10000, 8192, 4097},
        {Chip::Esp32c3, 0x8000, 3000, 5000},    {Chip::Esp8266, 0x10000, 100000, 100000},
        {Chip::Esp8266, 0x3E000, 100000, 90000}, {Chip::Esp8266, 0xF000, 8192, 8192},
        {Chip::Esp8266, 0, 4096, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} at 0x{:X}: {} then {} bytes", c.chip, c.addr, c.first, c.second));
        SimBoard board(c.chip);
        uint32_t seed = 1;
        // The seed grows per image, so the second image differs from the first and a stale first
        // image would fail the comparison.
        for (std::size_t size : {c.first, c.second}) {
            auto flasher = board.connect();
            ASSERT_TRUE(flasher) << debug_text(flasher.error());
            const std::vector<uint8_t> data = noise(size, seed++);
            auto written = flasher->write_bin_to_flash(c.addr, data);
            ASSERT_TRUE(written) << debug_text(written.error());
            EXPECT_EQ(board.chip->flash(c.addr, size), data);
        }
    }
}

// Expected flash and RAM block sizes: 0x400 and 0x1800 over a plain serial port, 0x800 for both on
// the ESP32-S2 over USB-OTG; each case is run with and without the stub.
TEST(BlockSizes, AreThoseOfTheChipAndItsPort) {
    struct Case {
        Chip chip;
        bool usb_otg;
        uint32_t flash;
        uint32_t ram;
    };
    const Case cases[] = {
        {Chip::Esp32, false, 0x400, 0x1800},
        {Chip::Esp32c3, false, 0x400, 0x1800},
        {Chip::Esp32s2, false, 0x400, 0x1800},
        {Chip::Esp32s2, true, 0x800, 0x800},
    };
    const SyntheticStub stub;
    for (const Case& c : cases) {
        for (bool load_stub : {false, true}) {
            SCOPED_TRACE(fmt::format("{}{}{}", c.chip, c.usb_otg ? " on USB-OTG" : "", load_stub ? " with the stub" : ""));
            // stub_entry lets the simulated chip start the synthetic stub once it is loaded.
            SimBoard board(c.chip, [&](SimChipOptions& o) {
                o.usb_otg = c.usb_otg;
                o.stub_entry = SyntheticStub::ENTRY;
            });
            // Output printed while connecting is captured and then taken by captured_stdout, so it
            // stays out of the test log.
            testing::internal::CaptureStdout();
            auto flasher = board.connect(std::nullopt, load_stub, stub.table({c.chip}));
            testing_support::captured_stdout();
            ASSERT_TRUE(flasher) << debug_text(flasher.error());
            const std::vector<uint8_t> data = noise(5000);
            auto written = flasher->write_bin_to_flash(0x10000, data);
            ASSERT_TRUE(written) << debug_text(written.error());
            EXPECT_EQ(board.chip->flash(0x10000, data.size()), data);

            // Word 2 of the begin request is the flash block size the flasher chose.
            EXPECT_EQ(board.chip->commands(CommandType::FlashDeflateBegin).at(0).word(2), c.flash);
            const auto blocks = board.chip->commands(CommandType::FlashDeflateData);
            // 5000 noise bytes need more than one block even at 0x800, so at least one full block
            // exists; the last block may be short, so the loop leaves it out.
            ASSERT_GT(blocks.size(), 1u);
            for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
                EXPECT_EQ(blocks[i].data().size(), c.flash) << i;
            }
            const auto ram_begins = board.chip->commands(CommandType::MemBegin);
            // Loading the stub must issue exactly two MemBegin requests, and none without the
            // stub; each must use the expected RAM block size.
            EXPECT_EQ(ram_begins.size(), load_stub ? 2u : 0u);
            for (const auto& begin : ram_begins) {
                EXPECT_EQ(begin.word(2), c.ram);
            }
            if (load_stub) {
                EXPECT_EQ(board.chip->commands(CommandType::MemData).at(0).data().size(), c.ram);
            }
        }
    }
}

// The time-out a request should run under, worked out from the request as the chip saw it.
milliseconds expected_timeout(const SimReceivedCommand& command) {
    // Scales a rate in milliseconds per megabyte by a byte count, with a floor of 3000 ms: 300000
    // bytes at 30000 give 9000 ms, while 50000 bytes give 1500 and so 3000.
    const auto per_megabyte = [](double rate, uint64_t size) {
        const auto scaled = milliseconds(static_cast<int64_t>(static_cast<double>(size) / 1'000'000.0 * rate));
        return std::max(scaled, milliseconds(3000));
    };
    switch (command.type) {
        case CommandType::FlashBegin:
        case CommandType::FlashDeflateBegin:
            // Begin requests scale by word 0, their erase size; data blocks scale by the decoded
            // length the chip recorded, and a block without one gets the floor.
            return per_megabyte(30000, command.word(0));
        case CommandType::FlashDeflateData:
            return per_megabyte(40000, command.decoded.value_or(0));
        case CommandType::MemEnd:
            return milliseconds(50);
        case CommandType::Sync:
            return milliseconds(100);
        default:
            return milliseconds(3000);
    }
}

TEST(Timeouts, EveryRequestRunsUnderItsOwn) {
    // A megabyte of zeros compresses so well that a data block can decode to far more than 75000
    // bytes, the size at which 40000 ms per megabyte passes the 3000 ms floor.
    std::vector<uint8_t> zeros_then_noise(1 << 20, 0x00);
    const auto tail = noise(0x10000 + 1000);  // the image ends inside a sector
    zeros_then_noise.insert(zeros_then_noise.end(), tail.begin(), tail.end());
    struct Case {
        Chip chip;
        bool load_stub;
        std::vector<uint8_t> data;
        CommandType scaled;  // a request whose time-out must be above 3 s
    };
    const Case cases[] = {
        {Chip::Esp32, false, zeros_then_noise, CommandType::FlashDeflateData},
        {Chip::Esp32s3, true, zeros_then_noise, CommandType::FlashDeflateData},
        {Chip::Esp8266, false, noise(300000), CommandType::FlashBegin},
    };
    const SyntheticStub stub;
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}{}", c.chip, c.load_stub ? " with the stub" : ""));
        SimBoard board(c.chip, [&](SimChipOptions& o) { o.stub_entry = SyntheticStub::ENTRY; });
        testing::internal::CaptureStdout();
        auto flasher = board.connect(std::nullopt, c.load_stub, stub.table({c.chip}));
        testing_support::captured_stdout();
        ASSERT_TRUE(flasher) << debug_text(flasher.error());
        auto written = flasher->write_bin_to_flash(0, c.data);
        ASSERT_TRUE(written) << debug_text(written.error());

        milliseconds longest{0};
        for (const SimReceivedCommand& command : board.chip->commands()) {
            // Requests sent during connect are checked too, so each one must carry a time-out and
            // match expected_timeout.
            ASSERT_TRUE(command.timeout.has_value());
            EXPECT_EQ(*command.timeout, expected_timeout(command)) << debug_name(command.type);
            if (command.type == c.scaled) longest = std::max(longest, *command.timeout);
        }
        // Guards against a run in which no request of the chosen type was scaled, which would
        // leave the scaling untested.
        EXPECT_GT(longest, milliseconds(3000)) << "no request of " << debug_name(c.scaled) << " was scaled";
    }
}

// Without an entry, MemEnd must carry 1 and 0 and the chip stays in the loader; with an entry, it
// carries 0 and the entry, and the chip starts there.
TEST(RamTarget, RunStartsAtTheEntryOrStaysInTheLoader) {
    struct Case {
        std::optional<uint32_t> entry;
        uint32_t no_entry;
        SimChipMode mode;
    };
    const Case cases[] = {
        {std::nullopt, 1, SimChipMode::Loader},
        {0x4009F000, 0, SimChipMode::Application},
    };
    const std::vector<uint8_t> code = noise(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.value_or(0));
        SimBoard board(Chip::Esp32);
        auto flasher = board.connect();
        ASSERT_TRUE(flasher) << debug_text(flasher.error());
        // The target is driven by hand in its required order: begin, write_segment, then complete.
        auto target = chip_ram_target(Chip::Esp32, c.entry, 0x1800);
        ASSERT_TRUE(target->begin(flasher->connection()));
        // The segment borrows code, which outlives the call.
        ASSERT_TRUE(target->write_segment(flasher->connection(), RomSegment{0x3FFB0000, CowBytes::borrowed(code)}));
        ASSERT_TRUE(target->complete(flasher->connection(), true));

        const auto ends = board.chip->commands(CommandType::MemEnd);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].word(0), c.no_entry);
        EXPECT_EQ(ends[0].word(1), c.entry.value_or(0));
        EXPECT_EQ(board.chip->started_entry(), c.entry);
        EXPECT_EQ(board.chip->mode(), c.mode);
        EXPECT_EQ(board.chip->ram(0x3FFB0000, code.size()), code);
    }
}

// Even with no data the ESP32 path announces and sends one block, erases 0 bytes, ends the write
// and resets the chip to its application.
TEST(WriteBinToFlash, EmptyBinaryOnEsp32StillSendsOneBlockAndResets) {
    SimBoard board(Chip::Esp32);
    auto flasher = board.connect();
    ASSERT_TRUE(flasher) << debug_text(flasher.error());
    ASSERT_TRUE(flasher->write_bin_to_flash(0x1000, {}));
    const auto begin = board.chip->commands(CommandType::FlashDeflateBegin);
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_EQ(begin[0].word(0), 0u);
    EXPECT_EQ(begin[0].word(1), 1u);
    EXPECT_EQ(count(board, CommandType::FlashDeflateData), 1u);
    EXPECT_EQ(count(board, CommandType::FlashDeflateEnd), 1u);
    EXPECT_EQ(board.chip->mode(), SimChipMode::Application);
}

// The erase size is the length rounded up to 4096 (4097 gives 8192, 1 gives 4096); word 3 is the
// flash offset, and only the ESP32 sends the shorter 16-byte payload.
TEST(Esp32Target, EraseSizeAndEncryptionWord) {
    struct Case {
        Chip chip;
        std::size_t length;
        uint32_t erase;
        std::size_t payload;  // 20 with the encryption word
    };
    const Case cases[] = {
        {Chip::Esp32, 4096, 4096, 16},
        {Chip::Esp32, 4097, 8192, 16},
        {Chip::Esp32c3, 4097, 8192, 20},
        {Chip::Esp32s3, 1, 4096, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} with {} bytes", c.chip, c.length));
        SimBoard board(c.chip);
        auto flasher = board.connect();
        ASSERT_TRUE(flasher) << debug_text(flasher.error());
        ASSERT_TRUE(flasher->write_bin_to_flash(0x20000, noise(c.length)));
        const auto begin = board.chip->commands(CommandType::FlashDeflateBegin).at(0);
        EXPECT_EQ(begin.word(0), c.erase);
        EXPECT_EQ(begin.word(3), 0x20000u);
        EXPECT_EQ(begin.payload.size(), c.payload);
    }
}

// Over USB-Serial-JTAG wiring, the ESP32-S3 and ESP32-C3 must write three registers during a flash
// write and the other chips none.
TEST(Esp32Target, WatchdogOffOnlyForUsbSerialJtagChipsThatNeedIt) {
    struct Case {
        Chip chip;
        std::vector<uint32_t> addresses;
    };
    const Case cases[] = {
        {Chip::Esp32s3, {0x600080B0, 0x60008098, 0x600080B0}},
        {Chip::Esp32c3, {0x600080A8, 0x60008090, 0x600080A8}},
        {Chip::Esp32s2, {}},
        {Chip::Esp32, {}},
        {Chip::Esp32c2, {}},
    };
    serial::UsbPortDescription usb_serial_jtag;
    usb_serial_jtag.vid = 0x303A;
    usb_serial_jtag.pid = USB_SERIAL_JTAG_PID;
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}", c.chip));
        SimBoard board(
            c.chip, [](SimChipOptions& o) { o.wiring = testing_support::SimWiring::UsbSerialJtag; }, usb_serial_jtag);
        auto flasher = board.connect();
        ASSERT_TRUE(flasher) << debug_text(flasher.error());
        // Register writes made during connect are counted first and left out of the comparison.
        const std::size_t before = count(board, CommandType::WriteReg);
        ASSERT_TRUE(flasher->write_bin_to_flash(0, noise(10)));
        const auto writes = board.chip->commands(CommandType::WriteReg);
        std::vector<uint32_t> addresses;
        for (std::size_t i = before; i < writes.size(); ++i) addresses.push_back(writes[i].word(0));
        EXPECT_EQ(addresses, c.addresses);
        if (!c.addresses.empty()) {
            EXPECT_EQ(writes[before].word(1), 0x50D83AA1u);
        }
    }
}

// Progress is read each time a data block's frame is sent: block i of n shows i / n * 100, so 3
// blocks show 0, 33.3 and 66.7, and it never reaches 100.
TEST(FlashProgress, StepsPerBlockAndNeverReaches100) {
    for (std::size_t size : {500, 3000, 9000}) {
        SCOPED_TRACE(size);
        SimBoard board(Chip::Esp32);
        std::vector<double> seen;
        // The fourth argument is called with outgoing bytes, which lets the test sample the
        // progress value at the moment each block is sent.
        auto flasher = board.connect(std::nullopt, false, {}, [&](std::span<const uint8_t> bytes) {
            // A data block's frame: END, direction 0, opcode FlashDeflateData.
            if (bytes.size() > 2 && bytes[0] == 0xC0 && bytes[1] == 0x00 && bytes[2] == 0x11) {
                seen.push_back(FLASH_PROGRESS.load(std::memory_order_relaxed));
            }
        });
        ASSERT_TRUE(flasher) << debug_text(flasher.error());
        // Presetting 42 checks that the write resets the value, since the first sample must be 0.
        FLASH_PROGRESS.store(42.0, std::memory_order_relaxed);

        ASSERT_TRUE(flasher->write_bin_to_flash(0, noise(size)));

        const uint32_t blocks = board.chip->commands(CommandType::FlashDeflateBegin).at(0).word(1);
        std::vector<double> expected;
        for (uint32_t i = 0; i < blocks; ++i) expected.push_back(static_cast<double>(i) / blocks * 100.0);
        EXPECT_EQ(seen, expected);
        // After the write the value stays at the last block's figure.
        EXPECT_EQ(FLASH_PROGRESS.load(std::memory_order_relaxed), expected.back());
    }
}

// The ESP8266 write does not touch FLASH_PROGRESS, so the preset 42 must survive it.
TEST(FlashProgress, Esp8266WritesLeaveItAlone) {
    SimBoard board(Chip::Esp8266);
    auto flasher = board.connect();
    ASSERT_TRUE(flasher) << debug_text(flasher.error());
    FLASH_PROGRESS.store(42.0, std::memory_order_relaxed);
    ASSERT_TRUE(flasher->write_bin_to_flash(0, noise(3000)));
    EXPECT_EQ(FLASH_PROGRESS.load(std::memory_order_relaxed), 42.0);
}

// Writes down what a flash write tells its progress.
class RecordedProgress final : public WriteProgress {
public:
    explicit RecordedProgress(std::vector<std::string>& lines) : lines_(lines) {}
    void start(uint32_t addr, uint64_t blocks) override { lines_.push_back(fmt::format("start {:#x} {}", addr, blocks)); }
    void writing() override { lines_.emplace_back("writing"); }
    void advance() override { lines_.emplace_back("advance"); }
    void finish() override { lines_.emplace_back("finish"); }

private:
    // Refers to the caller's vector, which receives one line per call in call order.
    std::vector<std::string>& lines_;
};

// 2500 noise bytes make three 1024-byte blocks on both chips, so the expected record is one start
// line, writing and advance for each block, then finish.
TEST(WriteProgress, TellsEachBlockOfTheSegment) {
    for (Chip chip : {Chip::Esp32, Chip::Esp8266}) {
        SCOPED_TRACE(fmt::format("{}", chip));
        SimBoard board(chip);
        auto flasher = board.connect();
        ASSERT_TRUE(flasher) << debug_text(flasher.error());
        std::vector<std::string> lines;
        flasher->show_progress_on(std::make_unique<RecordedProgress>(lines));

        ASSERT_TRUE(flasher->write_bin_to_flash(0x10000, noise(2500)));

        const std::size_t blocks = chip == Chip::Esp8266 ? count(board, CommandType::FlashData)
                                                         : count(board, CommandType::FlashDeflateData);
        ASSERT_EQ(blocks, 3u);
        std::vector<std::string> expected{"start 0x10000 3"};
        for (std::size_t i = 0; i < blocks; ++i) expected.insert(expected.end(), {"writing", "advance"});
        expected.emplace_back("finish");
        EXPECT_EQ(lines, expected);
    }
}

// Each example pairs an address and length with the erase size the ESP8266 ROM expects.
TEST(Esp8266EraseSize, CutsTheEraseToWhatTheRomExpects) {
    for (const auto& c : testing_support::ESP8266_ERASE_EXAMPLES) {
        EXPECT_EQ(esp8266_erase_size(c.addr, c.length), c.erase) << std::hex << c.addr << " " << std::dec << c.length;
    }
}

// All four cases agree with size / block + 1: 0x1800 gives 1 + 1, 0x17FF gives 0 + 1, 0x1801 gives
// 1 + 1, and 0 gives 0 + 1.
TEST(RamBlockCount, AnnouncesOneMoreForWholeBlocks) {
    EXPECT_EQ(ram_block_count(0x1800, 0x1800), 2u);
    EXPECT_EQ(ram_block_count(0x17FF, 0x1800), 1u);
    EXPECT_EQ(ram_block_count(0x1801, 0x1800), 2u);
    EXPECT_EQ(ram_block_count(0, 0x800), 1u);
}

}  // namespace
