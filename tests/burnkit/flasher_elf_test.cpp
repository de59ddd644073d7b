/*
 * Loads ELF files through a Flasher on a simulated board and checks the outcome against
 * independent expectations: the flash layout built separately with get_flash_image, the order and
 * count of begin requests, and the size code in the headers. It also checks refusals that must
 * come before any request, and how link failures are classed as Flashing or Connection errors.
 * Last, it covers loading programs into RAM and starting them. ElfBench supplies the simulated
 * chip, its bootloader table and a connected flasher, and each test reads the chip's recorded
 * requests, flash and RAM afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "burnkit/flasher/flasher.h"
#include "burnkit/image_format/get_flash_image.h"
#include "burnkit/partition_table/partition_table_from_bytes.h"
#include "tests/support/fixtures/captured_stdout.h"
#include "tests/support/fixtures/elf_builder.h"
#include "tests/support/fixtures/elf_fixture.h"
#include "tests/support/fixtures/synthetic_bootloader.h"
#include "tests/support/sim_chip/elf_bench.h"

namespace {

using namespace burnkit;
using namespace testing_support;

// All format options are left unset apart from the flash size, and printed output is captured so
// it stays out of the test log.
Result<void> write_elf(Flasher& flasher, std::span<const uint8_t> elf, std::optional<FlashSize> size = std::nullopt) {
    testing::internal::CaptureStdout();
    auto written = flasher.load_elf_to_flash_with_format(elf, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                         size, std::nullopt);
    captured_stdout();
    return written;
}

// What the image format lays out for the ELF file, built here on its own.
std::vector<std::vector<uint8_t>> expected_segments(const ElfBench& bench, Chip chip, const std::vector<uint8_t>& elf,
                                                    FlashSize size, std::vector<uint32_t>& addrs) {
    // Uses the bench's bootloader table so the expected image matches what the flasher writes;
    // each segment's address goes into addrs, and a failed format gives an empty list that the
    // caller's address check then rejects.
    const ElfFirmwareImage image = parsed(elf);
    testing::internal::CaptureStdout();
    auto format = get_flash_image(image, chip, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  size, std::nullopt, bench.bootloaders);
    captured_stdout();
    std::vector<std::vector<uint8_t>> segments;
    if (!format) return segments;
    for (const RomSegment& segment : (*format)->flash_segments()) {
        addrs.push_back(segment.addr);
        segments.emplace_back(segment.data.view().begin(), segment.data.view().end());
    }
    return segments;
}

TEST(LoadElfToFlash, Esp32c3FixtureLandsAsBootloaderTableAndApplication) {
    ElfBench bench(Chip::Esp32c3);
    ASSERT_TRUE(bench.flasher) << debug_text(bench.flasher.error());
    const auto elf = fixture("esp32c3.elf");
    auto written = write_elf(*bench.flasher, elf);
    ASSERT_TRUE(written) << debug_text(written.error());

    std::vector<uint32_t> addrs;
    const auto segments = expected_segments(bench, Chip::Esp32c3, elf, FlashSize::Flash4Mb, addrs);
    // Bootloader at 0, partition table at 0x8000, application at 0x10000.
    ASSERT_EQ(addrs, (std::vector<uint32_t>{0x0, 0x8000, 0x10000}));
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(bench.board.chip->flash(addrs[i], segments[i].size()), segments[i]) << std::hex << addrs[i];
    }
    // Nothing past the application was touched.
    EXPECT_EQ(bench.board.chip->flash(0x10000 + static_cast<uint32_t>(segments[2].size()), 16),
              std::vector<uint8_t>(16, 0xFF));

    auto table = partition_table_from_bytes(bench.board.chip->flash(0x8000, 0xC00));
    ASSERT_TRUE(table) << debug_text(table.error());
    EXPECT_EQ(*table, default_partition_table(0x9000, 0x6000, 0xF000, 0x1000, 0x10000, 0x3F0000));
    // The bootloader is the synthetic one, as the flash header asks.
    EXPECT_EQ(bench.board.chip->flash(0, SYNTHETIC_BOOTLOADER.size()), SYNTHETIC_BOOTLOADER);
    // One compressed write per segment, three in all.
    EXPECT_EQ(bench.board.chip->commands(CommandType::FlashDeflateBegin).size(), 3u);
    EXPECT_EQ(bench.board.chip->mode(), SimChipMode::Application);
}

TEST(LoadElfToFlash, Esp8266FixtureLandsAsIromBlockAndMainImage) {
    ElfBench bench(Chip::Esp8266);
    ASSERT_TRUE(bench.flasher) << debug_text(bench.flasher.error());
    // connect itself issues FlashBegin requests, so only those made after it are counted.
    const std::size_t begins_at_connect = bench.board.chip->commands(CommandType::FlashBegin).size();
    const auto elf = fixture("esp8266.elf");
    auto written = write_elf(*bench.flasher, elf);
    ASSERT_TRUE(written) << debug_text(written.error());

    std::vector<uint32_t> addrs;
    const auto segments = expected_segments(bench, Chip::Esp8266, elf, FlashSize::Flash4Mb, addrs);
    // The IROM block at 0x1010 comes first in the segment list, before the main image at 0.
    ASSERT_EQ(addrs, (std::vector<uint32_t>{0x1010, 0x0}));
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(bench.board.chip->flash(addrs[i], segments[i].size()), segments[i]) << std::hex << addrs[i];
    }
    // .irom0.text: 7 bytes at file offset 0xF0, padded to 8.
    auto irom = bench.board.chip->flash(0x1010, 8);
    EXPECT_TRUE(std::equal(irom.begin(), irom.begin() + 7, elf.begin() + 0xF0));
    // Only the main image's first byte is compared against a fixed value; the full bytes were
    // compared above.
    EXPECT_EQ(bench.board.chip->flash(0, 1), std::vector<uint8_t>{0xE9});
    // The flash enabled once more, then one write per segment.
    EXPECT_EQ(bench.board.chip->commands(CommandType::FlashBegin).size() - begins_at_connect, 3u);
    EXPECT_EQ(bench.board.chip->mode(), SimChipMode::Application);
}

// Offsets come from word 3 of each begin request sent after connect.
TEST(LoadElfToFlash, SegmentsAreWrittenInAscendingFlashOrder) {
    struct Case {
        Chip chip;
        const char* fixture;
        CommandType begin;
        std::vector<uint32_t> offsets;  // of the write's begin requests
    };
    const Case cases[] = {
        {Chip::Esp32c3, "esp32c3.elf", CommandType::FlashDeflateBegin, {0x0, 0x8000, 0x10000}},
        // The first one enables the flash; then the main image, whose erase runs past its end, and
        // the IROM block above it.
        {Chip::Esp8266, "esp8266.elf", CommandType::FlashBegin, {0x0, 0x0, 0x1010}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        ElfBench bench(c.chip);
        ASSERT_TRUE(bench.flasher) << debug_text(bench.flasher.error());
        const std::size_t at_connect = bench.board.chip->commands(c.begin).size();
        auto written = write_elf(*bench.flasher, fixture(c.fixture));
        ASSERT_TRUE(written) << debug_text(written.error());
        const auto begins = bench.board.chip->commands(c.begin);
        std::vector<uint32_t> offsets;
        for (std::size_t i = at_connect; i < begins.size(); ++i) offsets.push_back(begins[i].word(3));
        EXPECT_EQ(offsets, c.offsets);
    }
}

// The simulated flash holds 16 MB; byte 3 of the bootloader and of the application header must
// match, for example 0x3F is the 8 MB code 0x30 with the 80 MHz code 0xF, and an unsupported id
// gives 0x2F, the 4 MB code.
TEST(LoadElfToFlash, FlashSizeInTheHeadersIsTheGivenOneElseTheDetectedOne) {
    struct Case {
        const char* name;
        uint32_t flash_id;
        std::optional<FlashSize> given;
        uint8_t byte3;  // size code in the high nibble, 80 MHz in the low one
    };
    const Case cases[] = {
        {"16 MB detected", 0x001840EF, std::nullopt, 0x4F},
        {"2 MB detected", 0x001540EF, std::nullopt, 0x1F},
        {"unsupported size id", 0x001140EF, std::nullopt, 0x2F},
        {"8 MB given over 16 MB detected", 0x001840EF, FlashSize::Flash8Mb, 0x3F},
    };
    const auto elf = fixture("esp32c3.elf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElfBench bench(Chip::Esp32c3, [&](SimChipOptions& o) {
            // The chip answers the flash id query with c.flash_id for these attach parameters.
            o.flash_ids = {{SpiAttachParams{}, c.flash_id}};
            o.flash_size = 16u << 20;
        });
        ASSERT_TRUE(bench.flasher) << debug_text(bench.flasher.error());
        auto written = write_elf(*bench.flasher, elf, c.given);
        ASSERT_TRUE(written) << debug_text(written.error());
        EXPECT_EQ(bench.board.chip->flash(0x3, 1), std::vector<uint8_t>{c.byte3});
        EXPECT_EQ(bench.board.chip->flash(0x10003, 1), std::vector<uint8_t>{c.byte3});
    }
}

TEST(LoadElfToFlash, RefusalsBeforeAnythingIsWritten) {
    // No bootloader passed and none in the build's table.
    ElfBench bench(Chip::Esp32c3);
    ASSERT_TRUE(bench.flasher) << debug_text(bench.flasher.error());
    const BootloaderTable none{};
    // Replaces the bench's bootloaders with an empty table, so the lookup fails before any flash
    // write.
    bench.flasher->use_bootloaders(none);
    auto written = write_elf(*bench.flasher, fixture("esp32c3.elf"));
    ASSERT_FALSE(written);
    EXPECT_EQ(debug_text(written.error()),
              "MissingProgramData(MissingProgramData { chip: Esp32c3, item: \"second-stage bootloader\" })");
    EXPECT_EQ(display_text(written.error()), "This build carries no second-stage bootloader for the ESP32-C3");
    EXPECT_TRUE(bench.board.chip->commands(CommandType::FlashDeflateBegin).empty());

    // An image format the chip cannot boot.
    ElfBench esp32(Chip::Esp32);
    ASSERT_TRUE(esp32.flasher) << debug_text(esp32.flasher.error());
    testing::internal::CaptureStdout();
    // Asks for DirectBoot on an ESP32, which must fail with UnsupportedImageFormat before any
    // flash begin.
    auto direct = esp32.flasher->load_elf_to_flash_with_format(fixture("esp32c3.elf"), std::nullopt, std::nullopt,
                                                               ImageFormatKind::DirectBoot, std::nullopt, std::nullopt,
                                                               std::nullopt);
    captured_stdout();
    ASSERT_FALSE(direct);
    EXPECT_TRUE(std::holds_alternative<Error::UnsupportedImageFormat>(direct.error().kind)) << debug_text(direct.error());
    EXPECT_TRUE(esp32.board.chip->commands(CommandType::FlashDeflateBegin).empty());
}

TEST(ElfOperations, BytesThatAreNoElfFileFailBeforeAnyRequest) {
    // Starts like an ELF header but differs in the fourth byte.
    const std::vector<uint8_t> not_elf = {0x7F, 'E', 'L', 'G', 1, 1, 1, 0};
    for (const bool to_ram : {false, true}) {
        SCOPED_TRACE(to_ram ? "to RAM" : "to flash");
        ElfBench bench(Chip::Esp32c3);
        ASSERT_TRUE(bench.flasher) << debug_text(bench.flasher.error());
        const std::size_t before = bench.board.chip->commands().size();
        auto loaded = to_ram ? bench.flasher->load_elf_to_ram(not_elf) : write_elf(*bench.flasher, not_elf);
        ASSERT_FALSE(loaded);
        EXPECT_TRUE(std::holds_alternative<Error::InvalidElf>(loaded.error().kind)) << debug_text(loaded.error());
        // The request count must not change at all, so parsing must fail before anything is sent.
        EXPECT_EQ(bench.board.chip->commands().size(), before);
    }
}

// The error's link failure: the command that timed out, when the error is of the kind asked for.
std::optional<CommandType> timed_out_command(const Error& error, bool flashing) {
    // Picks the inner link error from a Flashing error when flashing is set, otherwise from a
    // Connection error; the wrong kind, or a link error that is no time-out, gives nullopt, so the
    // comparison fails.
    const ConnectionError* link = nullptr;
    if (const auto* f = std::get_if<Error::Flashing>(&error.kind); f && flashing) link = &f->error;
    if (const auto* c = std::get_if<Error::Connection>(&error.kind); c && !flashing) link = &c->error;
    if (link == nullptr) return std::nullopt;
    const auto* timeout = std::get_if<ConnectionError::Timeout>(&link->kind);
    return timeout ? timeout->command.command : std::nullopt;
}

// A RAM program for the chip: code at `code`, 0x1900 bytes of data (two RAM blocks) at `data`.
std::vector<uint8_t> ram_program(uint32_t code, uint32_t data) {
    // 0x1900 data bytes need two 0x1800 RAM blocks; the pattern i * 7 keeps them nonzero and
    // distinguishable, and the entry is code + 4.
    std::vector<uint8_t> bytes(0x1900);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    return build_elf(false, code + 4,
                     {{.addr = code, .bytes = {0x13, 0, 0, 0, 0x6F, 0, 0, 0}}, {.addr = data, .bytes = bytes}}, {});
}

TEST(ElfOperations, LinkFailuresOfTargetStepsAreFlashingOthersKeepTheirKind) {
    struct Case {
        const char* name;
        bool to_ram;
        SimFault fault;
    };
    // nth counts a command's occurrences on the chip: the second SpiAttach is the flash write's
    // own attach, and the second MemBegin starts the data segment.
    const Case cases[] = {
        // The first attach belongs to the flash detection of connect.
        {"flash begin", false, {.kind = SimFault::Kind::Silence, .command = CommandType::SpiAttach, .nth = 2}},
        {"flash data block",
         false,
         {.kind = SimFault::Kind::Silence, .command = CommandType::FlashDeflateData, .nth = 2}},
        {"flash complete", false, {.kind = SimFault::Kind::Silence, .command = CommandType::FlashDeflateEnd}},
        {"RAM segment start", true, {.kind = SimFault::Kind::Silence, .command = CommandType::MemBegin, .nth = 2}},
        {"RAM data block", true, {.kind = SimFault::Kind::Silence, .command = CommandType::MemData}},
        {"RAM complete", true, {.kind = SimFault::Kind::Silence, .command = CommandType::MemEnd}},
    };
    const auto elf = fixture("esp32c3.elf");
    const auto program = ram_program(0x40380000, 0x3FC88000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElfBench bench(Chip::Esp32c3, [&](SimChipOptions& o) { o.faults = {c.fault}; });
        ASSERT_TRUE(bench.flasher) << debug_text(bench.flasher.error());
        auto loaded = c.to_ram ? bench.flasher->load_elf_to_ram(program) : write_elf(*bench.flasher, elf);
        ASSERT_FALSE(loaded);
        // Each silenced request must surface as a Flashing error whose time-out names that same
        // command.
        EXPECT_EQ(timed_out_command(loaded.error(), true), c.fault.command) << debug_text(loaded.error());
    }

    // The revision is read outside the target: a link failure there stays Connection.
    ElfBench probe(Chip::Esp32c3);
    ASSERT_TRUE(probe.flasher) << debug_text(probe.flasher.error());
    // A separate board counts the register reads connect makes, so the fault hits the first read
    // after it.
    const auto reads_at_connect = static_cast<uint32_t>(probe.board.chip->commands(CommandType::ReadReg).size());
    ElfBench unread(Chip::Esp32c3, [&](SimChipOptions& o) {
        o.faults = {{.kind = SimFault::Kind::Silence, .command = CommandType::ReadReg, .nth = reads_at_connect + 1}};
    });
    ASSERT_TRUE(unread.flasher) << debug_text(unread.flasher.error());
    auto revision = write_elf(*unread.flasher, elf);
    ASSERT_FALSE(revision);
    EXPECT_EQ(timed_out_command(revision.error(), false), CommandType::ReadReg) << debug_text(revision.error());

    // A refusal by the loader is no link failure and keeps its own kind.
    ElfBench refused(Chip::Esp32c3, [&](SimChipOptions& o) {
        o.faults = {{.kind = SimFault::Kind::ErrorStatus, .command = CommandType::FlashDeflateData}};
    });
    ASSERT_TRUE(refused.flasher) << debug_text(refused.flasher.error());
    auto written = write_elf(*refused.flasher, elf);
    ASSERT_FALSE(written);
    // An error status answer must stay a RomError for the data request, not become a link failure.
    EXPECT_EQ(debug_text(written.error()), "RomError(RomError { command: FlashDeflateData, kind: FailedToAct })");
}

// Two MemBegin requests (code, then data), the data's RAM block size in word 2, the bytes read
// back at each segment's address, and the chip started at code + 4.
TEST(LoadElfToRam, WritesEverySegmentAtItsAddressAndStartsTheEntry) {
    struct Case {
        Chip chip;
        bool usb_otg;
        uint32_t code;
        uint32_t data;
        uint32_t block_size;
    };
    const Case cases[] = {
        {Chip::Esp32c3, false, 0x40380000, 0x3FC88000, 0x1800},
        {Chip::Esp32s2, false, 0x40028000, 0x3FFB0000, 0x1800},
        {Chip::Esp32s2, true, 0x40028000, 0x3FFB0000, 0x800},
        {Chip::Esp8266, false, 0x40100000, 0x3FFE8000, 0x1800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}{}", c.chip, c.usb_otg ? " over USB-OTG" : ""));
        ElfBench bench(c.chip, [&](SimChipOptions& o) { o.usb_otg = c.usb_otg; });
        ASSERT_TRUE(bench.flasher) << debug_text(bench.flasher.error());
        const auto program = ram_program(c.code, c.data);
        auto loaded = bench.flasher->load_elf_to_ram(program);
        ASSERT_TRUE(loaded) << debug_text(loaded.error());

        const ElfFirmwareImage image = parsed(program);
        for (const CodeSegment& segment : image.segments()) {
            const auto bytes = segment.data.view();
            EXPECT_EQ(bench.board.chip->ram(segment.addr, bytes.size()), std::vector<uint8_t>(bytes.begin(), bytes.end()))
                << std::hex << segment.addr;
        }
        const auto begins = bench.board.chip->commands(CommandType::MemBegin);
        ASSERT_EQ(begins.size(), 2u);
        EXPECT_EQ(begins[0].word(3), c.code);
        EXPECT_EQ(begins[1].word(3), c.data);
        EXPECT_EQ(begins[1].word(2), c.block_size);
        // With ram_block_count's size / block + 1: 8 code bytes give 1 block and 0x1900 data bytes
        // give 2 at 0x1800, 3 in all; at 0x800 the data gives 3 + 1, 5 in all.
        EXPECT_EQ(bench.board.chip->commands(CommandType::MemData).size(), c.block_size == 0x800 ? 5u : 3u);
        EXPECT_EQ(bench.board.chip->started_entry(), c.code + 4);
        EXPECT_EQ(bench.board.chip->mode(), SimChipMode::Application);
    }
}

// A program with any segment in flash-mapped memory must be refused with ElfNotRamLoadable before
// any RAM request, leaving RAM at the code address zeroed.
TEST(LoadElfToRam, CodeInFlashMappedMemoryIsRefusedBeforeAnyRamWrite) {
    const std::vector<std::vector<uint8_t>> programs = {
        fixture("esp32c3.elf"),
        // Constants in flash-mapped memory, the code in RAM.
        build_elf(false, 0x40380000,
                  {{.addr = 0x40380000, .bytes = {1, 2, 3, 4}}, {.addr = 0x3C000020, .bytes = {5, 6, 7, 8}}}, {}),
    };
    for (const auto& program : programs) {
        ElfBench bench(Chip::Esp32c3);
        ASSERT_TRUE(bench.flasher) << debug_text(bench.flasher.error());
        auto loaded = bench.flasher->load_elf_to_ram(program);
        ASSERT_FALSE(loaded);
        EXPECT_TRUE(std::holds_alternative<Error::ElfNotRamLoadable>(loaded.error().kind)) << debug_text(loaded.error());
        EXPECT_TRUE(bench.board.chip->commands(CommandType::MemBegin).empty());
        EXPECT_TRUE(bench.board.chip->commands(CommandType::MemData).empty());
        EXPECT_TRUE(bench.board.chip->commands(CommandType::MemEnd).empty());
        EXPECT_EQ(bench.board.chip->ram(0x40380000, 4), std::vector<uint8_t>(4, 0));
    }
}

}  // namespace
