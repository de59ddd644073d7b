/*
 * Checks ElfFirmwareImage against two fixture ELF files and against files made by build_elf. It
 * covers which sections and load headers become code segments, how segments split between ROM and
 * RAM for each chip, when segment bytes are borrowed from the input, which malformed inputs
 * parse() refuses and with what message, and the CodeSegment editing helpers. Segments are
 * compared through listing() (address plus bytes) or addresses(), so every expectation also fixes
 * the order in which a sequence yields its segments.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "burnkit/elf/elf_firmware_image.h"
#include "tests/support/fixtures/elf_builder.h"
#include "tests/support/fixtures/elf_fixture.h"
#include "tests/support/fixtures/hex_bytes.h"

namespace {

using namespace burnkit;
using testing_support::build_elf;
using testing_support::fixture;
using testing_support::parsed;
using testing_support::ElfProgramHeader;
using testing_support::ElfSection;
using testing_support::hex_bytes;
using testing_support::hex_text;

// Standard ELF section type numbers (SHT_NOBITS, SHT_SYMTAB, SHT_NOTE), used to build sections
// that must not turn into segments.
constexpr uint32_t NOBITS = 8;
constexpr uint32_t SYMTAB = 2;
constexpr uint32_t NOTE = 4;

// "addr: bytes" per segment.
std::vector<std::string> listing(SegmentSequence segments) {
    std::vector<std::string> out;
    // Addresses print as eight zero-padded hex digits, so 0x1000 shows as 00001000 and can be
    // compared as text.
    for (CodeSegment& segment : segments) out.push_back(fmt::format("{:08x}: {}", segment.addr, hex_text(segment.data.view())));
    return out;
}

std::vector<uint32_t> addresses(SegmentSequence segments) {
    std::vector<uint32_t> out;
    // Keeps only the addresses, in the order the sequence yields them, for tests that don't care
    // about the bytes.
    for (CodeSegment& segment : segments) out.push_back(segment.addr);
    return out;
}

// The section bytes as objcopy -O binary -j SECTION gives them, padded to 4 bytes.
TEST(ElfFixtures, SectionsAndLoadHeadersAsTheBinutilsReportThem) {
    // Byte runs reused in both the section and load-header expectations below, built through
    // hex_bytes so they print in the same spacing as listing().
    const std::string c3_flash_text = hex_text(hex_bytes("411122c43784c83f032504009305200606c6970038fee780e0fc2320a40001a0"));
    const std::string lx106_text = hex_text(
        hex_bytes("1480fe3f0080fe3f1010204012c1f021fcffc921c1fcff3802280c02610301faffc00000290c06ffff000000"));
    // segments() follows section order, while segments_with_load_addresses() follows
    // program-header order. In the esp32c3 fixture the same four byte runs therefore come out in
    // two different orders.
    const struct {
        std::string file;
        uint32_t entry;
        std::vector<std::string> sections;
        std::vector<std::string> load_headers;
    } cases[] = {
        {"esp32c3.elf", 0x42000020,
         {"42000020: " + c3_flash_text,
          "3c000020: " + hex_text(hex_bytes("6275726e6b6974207465737420696d6167650000")),
          "40380000: " + hex_text(hex_bytes("b787c83f83a747002e953e9582800000")),
          "3fc88000: 2a 00 00 00"},
         {"3c000020: " + hex_text(hex_bytes("6275726e6b6974207465737420696d6167650000")), "3fc88000: 2a 00 00 00",
          "40380000: " + hex_text(hex_bytes("b787c83f83a747002e953e9582800000")),
          "42000020: " + c3_flash_text}},
        {"esp8266.elf", 0x4010000c,
         {"40201010: 3a 22 22 c2 75 0d f0 00",
          "40100000: " + lx106_text,
          "3ffe8000: " + hex_text(hex_bytes("070000006275726e6b6974206c78313036000000"))},
         {"3ffe8000: " + hex_text(hex_bytes("070000006275726e6b6974206c78313036000000")),
          "40100000: " + lx106_text,
          "40201010: 3a 22 22 c2 75 0d f0 00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto bytes = fixture(c.file);
        // Both walks come from one parse, so the bytes of each segment must match between section
        // order and header order.
        const ElfFirmwareImage image = parsed(bytes);
        EXPECT_EQ(image.entry(), c.entry);
        EXPECT_EQ(listing(image.segments()), c.sections);
        EXPECT_EQ(listing(image.segments_with_load_addresses()), c.load_headers);
    }
}

// The same ELF splits differently per chip because each chip has its own ROM address ranges. For
// ESP32-C3, C2 and S3, the 0x42000020 and 0x3c000020 segments are ROM. For ESP32 and S2, only
// 0x40380000 is. For ESP8266, none of the C3 image's addresses are. Each list keeps the segments'
// original order.
TEST(ElfFixtures, RomRamSplitPerChip) {
    const struct {
        std::string file;
        Chip chip;
        std::vector<uint32_t> rom;
        std::vector<uint32_t> ram;
    } cases[] = {
        {"esp32c3.elf", Chip::Esp32c3, {0x42000020, 0x3c000020}, {0x40380000, 0x3fc88000}},
        {"esp32c3.elf", Chip::Esp32c2, {0x42000020, 0x3c000020}, {0x40380000, 0x3fc88000}},
        {"esp32c3.elf", Chip::Esp32s3, {0x42000020, 0x3c000020}, {0x40380000, 0x3fc88000}},
        {"esp32c3.elf", Chip::Esp32, {0x40380000}, {0x42000020, 0x3c000020, 0x3fc88000}},
        {"esp32c3.elf", Chip::Esp32s2, {0x40380000}, {0x42000020, 0x3c000020, 0x3fc88000}},
        {"esp32c3.elf", Chip::Esp8266, {}, {0x42000020, 0x3c000020, 0x40380000, 0x3fc88000}},
        {"esp8266.elf", Chip::Esp8266, {0x40201010}, {0x40100000, 0x3ffe8000}},
        {"esp8266.elf", Chip::Esp32, {0x40201010, 0x40100000}, {0x3ffe8000}},
        {"esp8266.elf", Chip::Esp32c3, {}, {0x40201010, 0x40100000, 0x3ffe8000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.file, c.chip));
        const auto bytes = fixture(c.file);
        const ElfFirmwareImage image = parsed(bytes);
        EXPECT_EQ(addresses(image.rom_segments(c.chip)), c.rom);
        EXPECT_EQ(addresses(image.ram_segments(c.chip)), c.ram);
    }
}

// Each case puts one section right at a range boundary. An address equal to a range's end is RAM
// (ESP32 0x40400000, ESP8266 0x40300000). A range's start or its last word before the end is ROM
// (ESP8266 0x40200000, ESP32 0x3F7FFFFC).
TEST(ElfRomRamSplit, RangeEndsAreExclusive) {
    const struct {
        Chip chip;
        uint32_t addr;
        bool rom;
    } cases[] = {
        {Chip::Esp32, 0x400D0000, true},   {Chip::Esp32, 0x40400000, false}, {Chip::Esp32, 0x3F7FFFFC, true},
        {Chip::Esp32s2, 0x3F3F0000, false}, {Chip::Esp32s2, 0x3F3EFFFC, true}, {Chip::Esp32s3, 0x43FFFFFC, true},
        {Chip::Esp32c2, 0x42400000, false}, {Chip::Esp8266, 0x40300000, false}, {Chip::Esp8266, 0x40200000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {:#x}", c.chip, c.addr));
        // A section that starts inside a range and runs past its end is still ROM.
        const auto bytes = build_elf(false, 0, {{.addr = c.addr, .bytes = std::vector<uint8_t>(16, 0xAB)}}, {});
        const ElfFirmwareImage image = parsed(bytes);
        EXPECT_EQ(addresses(image.rom_segments(c.chip)).size(), c.rom ? 1u : 0u);
        EXPECT_EQ(addresses(image.ram_segments(c.chip)).size(), c.rom ? 0u : 1u);
    }
}

// Only the 0x42000020 and 0x3fc88000 segments are expected to be borrowed views into the input
// buffer; the others come back as owned copies. The pointer checks confirm that borrowed data lies
// inside bytes, so bytes has to stay alive while these segments are read.
TEST(ElfSegments, AlignedSectionsAreBorrowedOthersPadded) {
    const auto bytes = fixture("esp32c3.elf");
    const ElfFirmwareImage image = parsed(bytes);
    const std::vector<std::pair<uint32_t, bool>> expected = {
        {0x42000020, true}, {0x3c000020, false}, {0x40380000, false}, {0x3fc88000, true}};
    std::size_t i = 0;
    for (CodeSegment& segment : image.segments()) {
        SCOPED_TRACE(segment.addr);
        // Stops before expected[i] would be read past its end if the image yields extra segments.
        ASSERT_LT(i, expected.size());
        EXPECT_EQ(segment.addr, expected[i].first);
        EXPECT_EQ(segment.data.is_borrowed(), expected[i].second);
        if (segment.data.is_borrowed()) {
            EXPECT_GE(segment.data.view().data(), bytes.data());
            EXPECT_LE(segment.data.view().data() + segment.size(), bytes.data() + bytes.size());
        }
        ++i;
    }
    EXPECT_EQ(i, expected.size());
}

TEST(ElfSegments, WhichSectionsAndHeadersBecomeSegments) {
    const std::vector<uint8_t> five = {1, 2, 3, 4, 5};
    // Of these eight sections, only the first and the last become segments. The empty one, the
    // NOBITS, symbol-table and note sections, the one at address 0 and the one at file offset 0
    // are all skipped. The five-byte section comes out zero-padded to eight bytes.
    const std::vector<ElfSection> sections = {
        {.addr = 0x40380000, .bytes = five},
        {.addr = 0x40380010, .bytes = {}},
        {.type = NOBITS, .addr = 0x3fc88000, .bytes = {}, .forced_size = 64},
        {.type = SYMTAB, .addr = 0x3fc89000, .bytes = {9, 9, 9, 9}},
        {.type = NOTE, .addr = 0x3fc8a000, .bytes = {9, 9, 9, 9}},
        {.addr = 0, .bytes = {7, 7, 7, 7}},
        {.addr = 0x42000000, .bytes = {8, 8, 8, 8}, .forced_offset = 0},
        {.addr = 0x42000100, .bytes = {6, 6, 6, 6, 6, 6, 6, 6}},
    };
    // Only two of these headers give segments: the one over section 0, and the one over section 7
    // whose wide paddr comes out as its low 32 bits, 0x42000100. The headers with zero file size,
    // file offset 0 or a non-load type produce nothing.
    const std::vector<ElfProgramHeader> headers = {
        {.paddr = 0x40380000, .section = 0, .filesz = 5},
        {.paddr = 0x3fc88000, .section = 2, .filesz = 0},
        {.paddr = 0x40000000, .offset = 0, .filesz = 16},
        {.type = 4, .paddr = 0x50000000, .section = 7, .filesz = 8},
        {.paddr = 0x1'4200'0100, .section = 7, .filesz = 8},
    };
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "64-bit" : "32-bit");
        // The entry 0x1'4200'0000 likewise comes out as 0x42000000 in both the 32-bit and 64-bit
        // builds.
        const auto bytes = build_elf(wide, 0x1'4200'0000, sections, headers);
        const ElfFirmwareImage image = parsed(bytes);
        EXPECT_EQ(image.entry(), 0x42000000u);
        EXPECT_EQ(listing(image.segments()),
                  (std::vector<std::string>{"40380000: 01 02 03 04 05 00 00 00", "42000100: 06 06 06 06 06 06 06 06"}));
        EXPECT_EQ(listing(image.segments_with_load_addresses()),
                  (std::vector<std::string>{"40380000: 01 02 03 04 05 00 00 00", "42000100: 06 06 06 06 06 06 06 06"}));
        // Totals count the padded sizes: 8 + 8 = 16, not the 5 + 8 bytes of raw data.
        EXPECT_EQ(segments_total_size(image.segments()), 16u);
    }
}

// Each malformed input must be refused with a specific message. Bounds are checked for the ELF
// header, both header tables, section data and load-header data, including 64-bit offsets near the
// top of the range where offset plus size would wrap around.
TEST(ElfParsing, RefusesWhatLiesOutsideTheFile) {
    const auto good = fixture("esp32c3.elf");
    const auto outside = [](bool wide, ElfSection section, std::vector<ElfProgramHeader> headers = {}) {
        return build_elf(wide, 0, {std::move(section)}, headers);
    };
    auto moved_program_headers =
        outside(false, {.addr = 0x42000000, .bytes = {1, 2, 3, 4}}, {{.paddr = 1, .section = 0, .filesz = 4}});
    // Overwriting this byte of the little-endian offset moves the program header table well past
    // the end of this small file.
    moved_program_headers[29] = 0xF0;  // e_phoff
    const struct {
        std::string name;
        std::vector<uint8_t> bytes;
        std::string message;
    } cases[] = {
        {"empty", {}, "not an ELF file"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "not an ELF file"},
        {"cut inside the ELF header", {good.begin(), good.begin() + 30}, "not an ELF file"},
        {"program headers past the end", moved_program_headers, "program header table lies outside the file"},
        {"cut before the section headers", {good.begin(), good.end() - 41}, "section header table lies outside the file"},
        {"cut inside the section data", {good.begin(), good.begin() + 0x110}, "section header table lies outside the file"},
        {"section past the end", outside(false, {.addr = 0x42000000, .bytes = {1, 2, 3, 4}, .forced_size = 0x10000}),
         "section data lies outside the file"},
        {"section offset wraps", outside(true, {.addr = 0x42000000, .bytes = {1, 2, 3, 4}, .forced_offset = ~0ull - 1}),
         "section data lies outside the file"},
        {"load header past the end",
         outside(false, {.addr = 0x42000000, .bytes = {1, 2, 3, 4}}, {{.paddr = 1, .section = 0, .filesz = 0x1000}}),
         "program header data lies outside the file"},
        {"load header offset wraps",
         outside(true, {.addr = 0x42000000, .bytes = {1, 2, 3, 4}}, {{.paddr = 1, .offset = ~0ull - 1, .filesz = 4}}),
         "program header data lies outside the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // parse() is used directly here instead of parsed(), so the failure comes back as a value
        // with its message.
        const auto image = ElfFirmwareImage::parse(c.bytes);
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().message, c.message);
    }
}

// split_off(n) returns the first n bytes as a new segment at the old address and leaves the rest
// in place, with its address moved forward by the bytes taken. n is clamped: 20 on 8 bytes takes
// all 8 and leaves an empty segment at 0x1008. Borrowed data stays borrowed on both sides whenever
// fewer than all bytes are taken.
TEST(CodeSegmentEdits, SplitOff) {
    const std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        std::size_t count;
        std::string head;
        std::string rest;
    } cases[] = {
        {0, "00001000: ", "00001000: 01 02 03 04 05 06 07 08"},
        {3, "00001000: 01 02 03", "00001003: 04 05 06 07 08"},
        {8, "00001000: 01 02 03 04 05 06 07 08", "00001008: "},
        {20, "00001000: 01 02 03 04 05 06 07 08", "00001008: "},
    };
    const auto text = [](const CodeSegment& s) { return fmt::format("{:08x}: {}", s.addr, hex_text(s.data.view())); };
    for (const auto& c : cases) {
        for (const bool owned : {false, true}) {
            SCOPED_TRACE(fmt::format("{} {}", c.count, owned ? "owned" : "borrowed"));
            CodeSegment segment(0x1000, source);
            // to_mut() switches the data to an owned copy, so each case runs once on borrowed and
            // once on owned storage.
            if (owned) segment.data.to_mut();
            const CodeSegment head = segment.split_off(c.count);
            EXPECT_EQ(text(head), c.head);
            EXPECT_EQ(text(segment), c.rest);
            if (!owned && c.count < source.size()) {
                EXPECT_TRUE(head.data.is_borrowed());
                EXPECT_TRUE(segment.data.is_borrowed());
            }
        }
    }
}

// append_padded() zero-fills any gap between this segment's end and the other segment's address,
// then writes the other segment's bytes at that address. At 0x1008 a 4-byte gap is filled. At
// 0x1002 the result is cut to six bytes, with the other's bytes from byte 2 on. At 0x1000 all four
// bytes are replaced. The receiver's address stays 0x1000 in every case.
TEST(CodeSegmentEdits, AppendPaddedAndPadAlign) {
    const std::vector<uint8_t> four = {1, 2, 3, 4};
    const std::vector<uint8_t> other = {9, 9, 9, 9};
    const struct {
        uint32_t other_addr;
        std::string result;
    } cases[] = {
        {0x1004, "01 02 03 04 09 09 09 09"},
        {0x1008, "01 02 03 04 00 00 00 00 09 09 09 09"},
        {0x1002, "01 02 09 09 09 09"},
        {0x1000, "09 09 09 09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.other_addr);
        CodeSegment segment(0x1000, four);
        segment.append_padded(CodeSegment(c.other_addr, other));
        EXPECT_EQ(segment.addr, 0x1000u);
        EXPECT_EQ(hex_text(segment.data.view()), c.result);
    }
    CodeSegment high(0x2000, four);
    // An appended segment that starts below the receiver throws instead of being merged.
    EXPECT_THROW(high.append_padded(CodeSegment(0x1000, other)), common::BrokenAssumption);

    CodeSegment padded(0, four);
    padded.append(std::vector<uint8_t>{5});
    // Rounds 5 bytes up to 8 with zeros; the second call on an already aligned size adds nothing.
    padded.pad_align(4);
    EXPECT_EQ(hex_text(padded.data.view()), "01 02 03 04 05 00 00 00");
    padded.pad_align(4);
    EXPECT_EQ(padded.size(), 8u);
    EXPECT_TRUE(CodeSegment().data.view().empty());
    EXPECT_EQ(to_rom_segment(CodeSegment(0x42, four)).addr, 0x42u);
}

}  // namespace
