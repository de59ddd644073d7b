/*
 * Tests how ELF firmware images become flash segments for two formats: ESP32 direct boot, which
 * lays load headers into one image and checks a magic, and ESP8266, which writes an IROM block
 * plus a RAM image with its own header, padding and checksum. ELF input comes from checked-in
 * fixtures or from build_elf, and outputs are compared as hex text so a mismatch shows its byte
 * position. The ESP8266 image is decoded by a separate parser here, so its header and checksum
 * layout is checked without relying on the format code.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "burnkit/elf/elf_firmware_image.h"
#include "burnkit/image_format/esp32_direct_boot_format.h"
#include "burnkit/image_format/esp8266_format.h"
#include "tests/support/fixtures/elf_builder.h"
#include "tests/support/fixtures/elf_fixture.h"
#include "tests/support/fixtures/hex_bytes.h"

namespace {

using namespace burnkit;
using namespace testing_support;

// One load header per block, each over a section of its own at address 0 (so no section segments).
std::vector<uint8_t> elf_with_load_headers(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& blocks) {
    std::vector<ElfSection> sections;
    std::vector<ElfProgramHeader> headers;
    for (const auto& [paddr, bytes] : blocks) {
        // The section index is taken before the push, so each header points at the section added
        // right after it.
        headers.push_back({.paddr = paddr, .section = sections.size(), .filesz = bytes.size()});
        sections.push_back({.addr = 0, .bytes = bytes});
    }
    return build_elf(false, 0, sections, headers);
}

// Copies a segment's bytes out of its view so they can be compared and parsed as a vector.
std::vector<uint8_t> bytes_of(const RomSegment& segment) {
    const auto view = segment.data.view();
    return {view.begin(), view.end()};
}

template <class Kind, class T>
bool fails_with(const Result<T>& result) {
    // True only when the result failed and its error holds the given kind; a success or any other
    // kind gives false.
    return !result && std::holds_alternative<Kind>(result.error().kind);
}

std::vector<uint8_t> repeat(std::size_t count, uint8_t byte) { return std::vector<uint8_t>(count, byte); }

std::vector<uint8_t> join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<uint8_t> MAGIC = hex_bytes("1d 04 db ae 1d 04 db ae");

TEST(Esp32DirectBootFormat, PlacesLoadHeadersInTheFirst4MbAndChecksTheMagic) {
    struct Case {
        const char* name;
        // Addresses map to image offsets through their low 22 bits: 0x3C000010 lands at 0x10, so
        // the 8-byte magic is followed by 8 zero bytes and then the block, and 0x3C440000 lands at
        // 0x40000.
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> blocks;
        // The magic is checked only when the image reaches magic_offset plus 8 bytes: 0x404 bytes
        // with offset 0x400 pass unchecked, while 0x408 zero bytes fail.
        uint32_t magic_offset;
        // Empty: InvalidDirectBootBinary.
        std::vector<uint8_t> image;
    };
    // A later header at a lower offset ends the image at its own end: the first block spans 0x30
    // bytes, the second starts at 0x20, and the result is 0x24 bytes. The 3-byte case comes out as
    // 4 with a zero added.
    const std::vector<Case> cases = {
        {"shorter than the magic, unchecked", {{0x42000000, hex_bytes("aa bb cc")}}, 0, hex_bytes("aa bb cc 00")},
        {"magic at 0, gap zero-filled",
         {{0x42000000, MAGIC}, {0x3C000010, hex_bytes("01 02 03 04")}},
         0,
         join(join(MAGIC, repeat(8, 0)), hex_bytes("01 02 03 04"))},
        {"a later header at a lower offset cuts the earlier one",
         {{0x42000000, join(MAGIC, repeat(0x28, 0x11))}, {0x42000020, hex_bytes("05 06 07 08")}},
         0,
         join(join(MAGIC, repeat(0x18, 0x11)), hex_bytes("05 06 07 08"))},
        {"only the low 22 bits of the address count",
         {{0x42000000, MAGIC}, {0x3C440000, hex_bytes("01 02 03 04")}},
         0,
         join(join(MAGIC, repeat(0x40000 - 8, 0)), hex_bytes("01 02 03 04"))},
        {"bit 21 of the address counts",
         {{0x42000000, MAGIC}, {0x42200000, hex_bytes("01 02 03 04")}},
         0,
         join(join(MAGIC, repeat(0x200000 - 8, 0)), hex_bytes("01 02 03 04"))},
        {"no magic at 0", {{0x42000000, repeat(8, 0)}}, 0, {}},
        {"magic at 0x400", {{0x42000400, MAGIC}}, 0x400, join(repeat(0x400, 0), MAGIC)},
        {"magic at 0 but checked at 0x400", {{0x42000000, join(MAGIC, repeat(0x400, 0))}}, 0x400, {}},
        {"too short for the magic at 0x400", {{0x42000000, repeat(0x404, 0)}}, 0x400, repeat(0x404, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto elf = elf_with_load_headers(c.blocks);
        const ElfFirmwareImage image = parsed(elf);
        auto format = Esp32DirectBootFormat::create(image, c.magic_offset);
        if (c.image.empty()) {
            EXPECT_TRUE(fails_with<Error::InvalidDirectBootBinary>(format));
            continue;
        }
        ASSERT_TRUE(format);
        // Both the flash and OTA lists must hold the same single segment at offset 0.
        for (const auto& segments : {format->flash_segments(), format->ota_segments()}) {
            ASSERT_EQ(segments.size(), 1u);
            EXPECT_EQ(segments[0].addr, 0u);
            ASSERT_EQ(segments[0].data.view().size(), c.image.size());
            EXPECT_EQ(hex_text(bytes_of(segments[0])), hex_text(c.image));
        }
    }
}

TEST(Esp32DirectBootFormat, Esp32c3FixtureHasNoMagicAtOffset0) {
    // Its constants land at offset 0x20 and its code at 0x20 over them: the first 8 bytes stay zero.
    const auto elf = fixture("esp32c3.elf");
    const ElfFirmwareImage image = parsed(elf);
    EXPECT_TRUE(fails_with<Error::InvalidDirectBootBinary>(Esp32DirectBootFormat::create(image, 0)));
}

// An ESP8266 main image read back independently of the code under test.
struct ParsedEsp8266Image {
    uint8_t mode = 0;
    uint8_t size_and_frequency = 0;
    uint32_t entry = 0;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> segments;  // address, written bytes
    bool checksum_matches = false;
};

uint32_t u32_at(const std::vector<uint8_t>& bytes, std::size_t offset) {
    // Reads a little-endian word; the top byte is cast to uint32_t so its shift by 24 happens
    // unsigned rather than on a promoted int.
    return bytes.at(offset) | bytes.at(offset + 1) << 8 | bytes.at(offset + 2) << 16 |
           static_cast<uint32_t>(bytes.at(offset + 3)) << 24;
}

ParsedEsp8266Image parse_esp8266_image(const std::vector<uint8_t>& image) {
    ParsedEsp8266Image out;
    // Byte 0 must be 0xE9, byte 1 is the segment count, bytes 2 and 3 are the mode and the
    // size-and-frequency byte, and bytes 4 to 7 are the entry.
    EXPECT_EQ(image.at(0), 0xE9);
    out.mode = image.at(2);
    out.size_and_frequency = image.at(3);
    out.entry = u32_at(image, 4);
    std::size_t at = 8;
    uint8_t checksum = 0xEF;
    // Each segment is an 8-byte address and length followed by its bytes; the checksum starts at
    // 0xEF and XORs in every data byte but none of the segment headers.
    for (int i = 0; i < image.at(1); ++i) {
        const uint32_t addr = u32_at(image, at);
        const uint32_t length = u32_at(image, at + 4);
        std::vector<uint8_t> data(image.begin() + static_cast<long>(at + 8),
                                  image.begin() + static_cast<long>(at + 8 + length));
        for (uint8_t byte : data) checksum ^= byte;
        out.segments.emplace_back(addr, std::move(data));
        at += 8 + length;
    }
    EXPECT_EQ(image.size() % 16, 0u);
    // Zero padding plus the final checksum byte fill up to the next multiple of 16, or a whole 16
    // when the data already ends on one, so the checksum always has room: ending at 0x4A gives 6
    // bytes, at 0x50 gives 16.
    EXPECT_EQ(image.size() - at, 16 - at % 16) << "padding up to the checksum";
    // Every padding byte except the last one, the checksum, must be zero.
    for (std::size_t i = at; i + 1 < image.size(); ++i) EXPECT_EQ(image[i], 0) << i;
    out.checksum_matches = image.back() == checksum;
    return out;
}

std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, std::size_t offset, std::size_t size) {
    return {bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + size)};
}

TEST(Esp8266Format, Lx106FixtureGivesTheIromBlockAndTheRamImage) {
    const auto elf = fixture("esp8266.elf");
    const ElfFirmwareImage image = parsed(elf);
    auto format = Esp8266Format::create(image, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(format);
    const auto segments = format->flash_segments();
    ASSERT_EQ(segments.size(), 2u);

    // .irom0.text: 7 bytes at 0x40201010, file offset 0xF0.
    EXPECT_EQ(segments[0].addr, 0x1010u);
    // The IROM flash offset is the address minus 0x40200000, so 0x40201010 gives 0x1010, and its 7
    // bytes get one zero to reach 8.
    EXPECT_EQ(hex_text(bytes_of(segments[0])), hex_text(join(slice(elf, 0xF0, 7), {0})));

    EXPECT_EQ(segments[1].addr, 0u);
    const ParsedEsp8266Image main = parse_esp8266_image(bytes_of(segments[1]));
    EXPECT_EQ(main.mode, 0x02);
    // With nothing chosen the header defaults are mode 0x02 and size-and-frequency 0x40.
    EXPECT_EQ(main.size_and_frequency, 0x40);
    EXPECT_EQ(main.entry, 0x4010000Cu);
    EXPECT_TRUE(main.checksum_matches);
    // .text (0x29 bytes at file offset 0xC0), then .data (0x12 bytes at 0xA0): section order, each
    // padded to 4 and then given 4 more zero bytes.
    ASSERT_EQ(main.segments.size(), 2u);
    EXPECT_EQ(main.segments[0].first, 0x40100000u);
    EXPECT_EQ(hex_text(main.segments[0].second), hex_text(join(slice(elf, 0xC0, 0x29), repeat(7, 0))));
    EXPECT_EQ(main.segments[1].first, 0x3FFE8000u);
    EXPECT_EQ(hex_text(main.segments[1].second), hex_text(join(slice(elf, 0xA0, 0x12), repeat(6, 0))));
    // The OTA list carries the same main image at index 1, as the flash list does.
    EXPECT_EQ(hex_text(bytes_of(format->ota_segments()[1])), hex_text(bytes_of(segments[1])));
}

TEST(Esp8266Format, HeaderBytesFromModeSizeAndFrequency) {
    struct Case {
        std::optional<FlashMode> mode;
        std::optional<FlashSize> size;
        std::optional<FlashFrequency> frequency;
        int byte2;  // -1: UnsupportedFlash, -2: UnsupportedFlashFrequency
        uint8_t byte3;
    };
    // Byte 3 puts the size in the high nibble and the frequency in the low one: 1MB with 80M gives
    // 0x2F, 8MB with no frequency gives 0x80. 32MB fails with id 0x19 even when the frequency is
    // also unsupported, so the size is checked first.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt, 0x02, 0x40},
        {FlashMode::Qio, FlashSize::Flash1Mb, FlashFrequency::Flash80M, 0x00, 0x2F},
        {FlashMode::Dout, FlashSize::Flash512Kb, FlashFrequency::Flash26M, 0x03, 0x01},
        {std::nullopt, FlashSize::Flash256Kb, FlashFrequency::Flash20M, 0x02, 0x12},
        {std::nullopt, FlashSize::Flash8Mb, std::nullopt, 0x02, 0x80},
        {std::nullopt, FlashSize::Flash32Mb, std::nullopt, -1, 0},
        {std::nullopt, FlashSize::Flash32Mb, FlashFrequency::Flash60M, -1, 0},
        {std::nullopt, std::nullopt, FlashFrequency::Flash60M, -2, 0},
    };
    // A single 4-byte section is enough, since only the two header bytes are compared.
    const auto elf = build_elf(false, 0x40100000, {{.addr = 0x40100000, .bytes = hex_bytes("01 02 03 04")}}, {});
    const ElfFirmwareImage image = parsed(elf);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        auto format = Esp8266Format::create(image, c.mode, c.size, c.frequency);
        if (c.byte2 == -1) {
            ASSERT_TRUE(fails_with<Error::UnsupportedFlash>(format));
            EXPECT_EQ(std::get<Error::UnsupportedFlash>(format.error().kind).error.id, 0x19);
        } else if (c.byte2 == -2) {
            EXPECT_TRUE(fails_with<Error::UnsupportedFlashFrequency>(format));
        } else {
            ASSERT_TRUE(format);
            const auto main = bytes_of(format->flash_segments().at(0));
            EXPECT_EQ(main.at(2), c.byte2);
            EXPECT_EQ(main.at(3), c.byte3);
        }
    }
}

TEST(Esp8266Format, RamPaddingAndRefusedIromLayouts) {
    // A 6-byte and an 8-byte RAM section are both written with length 12; no IROM: one segment.
    {
        const auto elf = build_elf(false, 0, {{.addr = 0x40100000, .bytes = repeat(6, 0xA1)},
                                              {.addr = 0x3FFE8000, .bytes = repeat(8, 0xB2)}}, {});
        const ElfFirmwareImage image = parsed(elf);
        auto format = Esp8266Format::create(image, std::nullopt, std::nullopt, std::nullopt);
        ASSERT_TRUE(format);
        const auto segments = format->flash_segments();
        ASSERT_EQ(segments.size(), 1u);
        const ParsedEsp8266Image main = parse_esp8266_image(bytes_of(segments[0]));
        ASSERT_EQ(main.segments.size(), 2u);
        // 6 bytes pad to 8 and then get 4 more, making 12; 8 bytes are already aligned and get
        // only the 4.
        EXPECT_EQ(hex_text(main.segments[0].second), hex_text(join(repeat(6, 0xA1), repeat(6, 0))));
        EXPECT_EQ(hex_text(main.segments[1].second), hex_text(join(repeat(8, 0xB2), repeat(4, 0))));
        EXPECT_TRUE(main.checksum_matches);
    }
    // IROM sections are joined at their offsets from the first.
    {
        const auto elf = build_elf(false, 0, {{.addr = 0x40210000, .bytes = hex_bytes("01 02 03 04")},
                                              {.addr = 0x40210008, .bytes = hex_bytes("05 06 07 08")}}, {});
        const ElfFirmwareImage image = parsed(elf);
        auto format = Esp8266Format::create(image, std::nullopt, std::nullopt, std::nullopt);
        ASSERT_TRUE(format);
        const auto irom = format->flash_segments().at(0);
        EXPECT_EQ(irom.addr, 0x10000u);
        // The gap from the first section's end at 0x40210004 to the second at 0x40210008 is
        // zero-filled, giving 12 bytes at flash offset 0x10000.
        EXPECT_EQ(hex_text(bytes_of(irom)), "01 02 03 04 00 00 00 00 05 06 07 08");
    }
    // Refused: a section below an earlier one.
    const std::vector<std::vector<ElfSection>> refused = {
        {{.addr = 0x40210000, .bytes = repeat(4, 1)}, {.addr = 0x40201000, .bytes = repeat(4, 2)}},
        {{.addr = 0x40210000, .bytes = repeat(4, 1)}, {.addr = 0x40210010, .bytes = repeat(4, 2)},
         {.addr = 0x40210008, .bytes = repeat(4, 3)}},
    };
    // The second case shows each section is compared with the one before it: 0x40210008 is above
    // the first section but below the second, and is still refused.
    for (std::size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(i);
        const auto elf = build_elf(false, 0, refused[i], {});
        const ElfFirmwareImage image = parsed(elf);
        EXPECT_TRUE(fails_with<Error::InvalidElf>(Esp8266Format::create(image, std::nullopt, std::nullopt, std::nullopt)));
    }
}

}  // namespace
