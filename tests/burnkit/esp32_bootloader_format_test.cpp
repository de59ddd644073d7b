/*
 * Checks the flash layout that Esp32BootloaderFormat::create builds from ELF firmware, and the
 * format get_flash_image picks for each chip, requested kind and revision. The layout has three
 * flash segments: the bootloader, a partition table at 0x8000 and the application image.
 * parse_app_image reads each built application back on its own. It verifies header bytes, record
 * layout, the XOR checksum and the trailing SHA-256, then returns the records so tests can check
 * addresses, image offsets and filler. The build helper captures stdout around create, so the
 * printed size line stays out of test output.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <array>
#include <string>
#include <vector>

#include "burnkit/image_format/esp32_bootloader_format.h"
#include "burnkit/image_format/esp32_direct_boot_format.h"
#include "burnkit/image_format/esp8266_format.h"
#include "burnkit/image_format/get_flash_image.h"
#include "tests/support/fixtures/captured_stdout.h"
#include "tests/support/fixtures/elf_builder.h"
#include "tests/support/fixtures/elf_fixture.h"
#include "tests/support/fixtures/hex_bytes.h"
#include "tests/support/fixtures/synthetic_bootloader.h"

namespace {

using namespace burnkit;
using namespace testing_support;

// Little-endian read of four bytes. The top byte is cast to uint32_t first, so shifting it by 24
// cannot land in the sign bit of the promoted int. The caller must keep offset + 3 inside the
// span.
uint32_t u32_at(std::span<const uint8_t> bytes, std::size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// One record as parse_app_image finds it: its load address, where its data starts in the image
// (just past its 8-byte address/length header), and its data length.
struct Record {
    uint32_t addr;
    std::size_t data_offset;
    uint32_t length;
};

// Reads an ESP-IDF application image back on its own terms, checking what holds for every image.
std::vector<Record> parse_app_image(std::span<const uint8_t> image, uint16_t chip_id) {
    // Byte 1 holds the record count and bytes 12–13 the chip id, little-endian. The listed bytes
    // must be zero and byte 23 must be 1. Callers check bytes 2–7 themselves.
    EXPECT_EQ(image[0], 0xE9);
    EXPECT_EQ(image[8], 0xEE);
    EXPECT_EQ(image[12] | image[13] << 8, chip_id);
    EXPECT_EQ(image[23], 1);
    for (std::size_t i : {9, 10, 11, 14, 15, 16, 17, 18, 19, 20, 21, 22}) EXPECT_EQ(image[i], 0) << i;
    std::vector<Record> records;
    // Records start after the 24-byte header. Each is 8 header bytes (address, then length)
    // followed by its data, and the next record begins right after.
    std::size_t at = 24;
    // The checksum starts at 0xEF and XORs every data byte of every record, but none of the record
    // headers.
    uint8_t checksum = 0xEF;
    for (int i = 0; i < image[1]; ++i) {
        const Record record{u32_at(image, at), at + 8, u32_at(image, at + 4)};
        EXPECT_EQ(record.length % 4, 0u);
        for (std::size_t j = 0; j < record.length; ++j) checksum ^= image[record.data_offset + j];
        records.push_back(record);
        at = record.data_offset + record.length;
    }
    // After the last record come under 16 bytes of padding, then a checksum byte placed so it ends
    // a 16-byte block, then 32 digest bytes. Example: data ending at offset 96 puts the checksum
    // at 111 and makes the image 144 bytes.
    EXPECT_EQ(image.size() % 16, 0u);
    const std::size_t checksum_at = image.size() - 33;
    EXPECT_EQ(checksum_at % 16, 15u);
    EXPECT_LE(at, checksum_at);
    EXPECT_LT(checksum_at - at, 16u);
    EXPECT_EQ(image[checksum_at], checksum);
    std::array<uint8_t, 32> digest{};
    unsigned int length = 0;
    // The SHA-256 covers every byte except the final 32, checksum and padding included.
    EVP_Digest(image.data(), image.size() - 32, digest.data(), &length, EVP_sha256(), nullptr);
    EXPECT_TRUE(std::equal(digest.begin(), digest.end(), image.end() - 32)) << "SHA-256";
    return records;
}

// Borrowed view of a segment's bytes; comparing data() pointers of two views tells whether two
// segments share storage.
std::span<const uint8_t> view(const RomSegment& segment) { return segment.data.view(); }

// Builds an ESP32-C3 bootloader format with that chip's image parameters and discards the size
// line create prints. The table defaults to none and the bootloaders to
// bootloader_table_for_all().
Result<Esp32BootloaderFormat> build(const FirmwareImage& image, std::optional<std::vector<uint8_t>> bootloader,
                                    std::optional<FlashMode> mode, std::optional<FlashSize> size,
                                    std::optional<FlashFrequency> frequency,
                                    std::optional<PartitionTable> table = std::nullopt,
                                    const BootloaderTable& bootloaders = bootloader_table_for_all()) {
    testing::internal::CaptureStdout();
    auto format = Esp32BootloaderFormat::create(image, Chip::Esp32c3, *chip_facts(Chip::Esp32c3).image_params,
                                                std::move(table), std::move(bootloader), mode, size, frequency,
                                                bootloaders);
    captured_stdout();
    return format;
}

TEST(Esp32BootloaderFormat, Esp32c3FixtureParsesBackWithFlashDataAlignedTo64Kb) {
    const auto elf = fixture("esp32c3.elf");
    const ElfFirmwareImage image = parsed(elf);
    const BootloaderTable bootloaders = bootloader_table_for_all();
    testing::internal::CaptureStdout();
    auto format = Esp32BootloaderFormat::create(image, Chip::Esp32c3, *chip_facts(Chip::Esp32c3).image_params,
                                                std::nullopt, std::nullopt, std::nullopt, FlashSize::Flash4Mb,
                                                std::nullopt, bootloaders);
    const std::string line = captured_stdout();
    ASSERT_TRUE(format);
    const auto segments = format->flash_segments();
    // Three segments: the bootloader at 0, the partition table at 0x8000 filling 0xC00 bytes, and
    // the application at 0x10000.
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].addr, 0x0u);
    EXPECT_EQ(segments[1].addr, 0x8000u);
    EXPECT_EQ(view(segments[1]).size(), 0xC00u);
    EXPECT_EQ(segments[2].addr, 0x10000u);
    // The OTA segment is the very same bytes as the application flash segment, as the equal data()
    // pointers show, not a second copy.
    EXPECT_EQ(view(format->ota_segments().at(0)).data(), view(segments[2]).data());

    const auto app = view(segments[2]);
    // 4128768 is 0x400000 − 0x10000, the room from the application's address to the end of a 4 MB
    // flash. The percentage is computed in float and printed to two places.
    EXPECT_EQ(line, fmt::format("App/part. size:    {}/4128768 bytes, {:.2f}%\n", app.size(),
                                static_cast<float>(app.size()) / 4128768.0f * 100.0f));
    // With no mode or frequency given and 4 MB flash, bytes 2 and 3 are 0x02 and 0x2F, matching
    // the header-bytes cases below. Bytes 4–7 hold the entry point.
    EXPECT_EQ(app[2], 0x02);
    EXPECT_EQ(app[3], 0x2F);
    EXPECT_EQ(u32_at(app, 4), 0x42000020u);
    const std::vector<Record> records = parse_app_image(app, 5);
    // Constants at 0x3C000020 need no filler; before the code at 0x42000020 the two RAM sections fill
    // part of the gap and a zero record the rest.
    std::vector<uint32_t> addrs;
    for (const Record& r : records) addrs.push_back(r.addr);
    EXPECT_EQ(addrs, (std::vector<uint32_t>{0x3C000020, 0x3FC88000, 0x40380000, 0x0, 0x42000020}));
    for (const Record& r : records) {
        // Only records inside the two flash-mapped windows must sit at an image offset equal to
        // their address modulo 64 KB. RAM records and the zero filler may sit anywhere.
        const bool flash = (r.addr >= 0x3C000000 && r.addr < 0x3C800000) || (r.addr >= 0x42000000 && r.addr < 0x42800000);
        if (flash) {
            EXPECT_EQ(r.data_offset % 0x10000, r.addr % 0x10000) << std::hex << r.addr;
        }
    }
    // .flash.text: 0x20 bytes at file offset 0x100.
    EXPECT_TRUE(std::equal(elf.begin() + 0x100, elf.begin() + 0x120, app.begin() + records[4].data_offset));
}

// Each case is built twice, with the default bootloader and with SYNTHETIC_BOOTLOADER given. Both
// must get the same bytes 2 and 3 as the application.
TEST(Esp32BootloaderFormat, HeaderBytesOfBootloaderAndApplication) {
    struct Case {
        const char* name;
        std::optional<FlashMode> mode;
        std::optional<FlashSize> size;
        std::optional<FlashFrequency> frequency;
        // mode byte and byte 3 of both; or the error's index in Error::Kind
        uint8_t byte2;
        uint8_t byte3;
        std::optional<std::size_t> error = std::nullopt;
    };
    // Errors are compared by their alternative's index in Error::Kind, so the expected index is
    // taken from a default-constructed alternative.
    const std::size_t unsupported_flash = Error::Kind(Error::UnsupportedFlash{}).index();
    const std::size_t unsupported_frequency = Error::Kind(Error::UnsupportedFlashFrequency{}).index();
    // From the passing rows, byte 2 is the mode: 0x02 when none is given, 0x00 for QIO, 0x03 for
    // DOUT. Byte 3's high nibble is the size (1 MB 0, 4 MB 2, 8 MB 3, and 4 MB when none is
    // given). Its low nibble is the frequency (40 MHz 0, 20 MHz 2, 80 MHz F, and F when none is
    // given). With 512 KB the size error is reported even when 60 MHz is asked as well.
    const std::vector<Case> cases = {
        {"nothing given", std::nullopt, std::nullopt, std::nullopt, 0x02, 0x2F},
        {"4 MB", std::nullopt, FlashSize::Flash4Mb, std::nullopt, 0x02, 0x2F},
        {"8 MB", std::nullopt, FlashSize::Flash8Mb, std::nullopt, 0x02, 0x3F},
        {"8 MB at 40 MHz", std::nullopt, FlashSize::Flash8Mb, FlashFrequency::Flash40M, 0x02, 0x30},
        {"20 MHz", std::nullopt, std::nullopt, FlashFrequency::Flash20M, 0x02, 0x22},
        {"QIO", FlashMode::Qio, std::nullopt, std::nullopt, 0x00, 0x2F},
        {"DOUT, 1 MB, 80 MHz", FlashMode::Dout, FlashSize::Flash1Mb, FlashFrequency::Flash80M, 0x03, 0x0F},
        {"512 KB", std::nullopt, FlashSize::Flash512Kb, std::nullopt, 0, 0, unsupported_flash},
        {"512 KB at 60 MHz", std::nullopt, FlashSize::Flash512Kb, FlashFrequency::Flash60M, 0, 0, unsupported_flash},
        {"60 MHz", std::nullopt, FlashSize::Flash4Mb, FlashFrequency::Flash60M, 0, 0, unsupported_frequency},
    };
    // A single four-byte RAM section is enough for a valid application image.
    const auto elf = build_elf(false, 0x40380000, {{.addr = 0x40380000, .bytes = hex_bytes("01 02 03 04")}}, {});
    const ElfFirmwareImage image = parsed(elf);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool given : {false, true}) {
            auto format =
                build(image, given ? std::optional(SYNTHETIC_BOOTLOADER) : std::nullopt, c.mode, c.size, c.frequency);
            if (c.error) {
                ASSERT_FALSE(format);
                EXPECT_EQ(format.error().kind.index(), *c.error);
                continue;
            }
            ASSERT_TRUE(format);
            const auto segments = format->flash_segments();
            const auto bootloader = view(segments[0]);
            const auto app = view(segments[2]);
            EXPECT_EQ(app[2], c.byte2);
            EXPECT_EQ(app[3], c.byte3);
            EXPECT_EQ(bootloader[2], c.byte2);
            EXPECT_EQ(bootloader[3], c.byte3);
            // Everything from byte 4 on is the given bootloader's own, so only bytes 2 and 3 get
            // rewritten.
            EXPECT_TRUE(std::equal(bootloader.begin() + 4, bootloader.end(), SYNTHETIC_BOOTLOADER.begin() + 4));
            parse_app_image(app, 5);
        }
    }
    // The built-in bootloader is lent untouched when nothing changes it, and never changed in place.
    const BootloaderTable bootloaders = bootloader_table_for_all();
    auto as_is = build(image, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, bootloaders);
    ASSERT_TRUE(as_is);
    // Pointer equality shows the segment lends the built-in bytes. The hex check shows the earlier
    // rewrites of bytes 2 and 3 never touched them.
    EXPECT_EQ(view(as_is->flash_segments()[0]).data(), SYNTHETIC_BOOTLOADER.data());
    EXPECT_EQ(hex_text(SYNTHETIC_BOOTLOADER), "e9 03 02 2f 00 00 38 40 ee 00 00 00 05 00 00 00 00 00 00 00 00 00 00 00");
}

TEST(Esp32BootloaderFormat, RefusedBootloadersTablesAndSizes) {
    const auto elf = build_elf(false, 0x40380000, {{.addr = 0x40380000, .bytes = std::vector<uint8_t>(64, 7)}}, {});
    const ElfFirmwareImage image = parsed(elf);
    const auto none = std::nullopt;
    // Maps a result to "built" or to the error's debug text, so both outcomes compare as strings.
    auto kind_of = [](const auto& result) { return result ? std::string("built") : debug_text(result.error()); };

    // A given bootloader must hold both headers, the magic and the chip's id in its extended header; its
    // other header bytes are its build's.
    const struct {
        const char* bytes;
        const char* kind;
    } given[] = {
        {"e9 03 02 2f 00 00 38", "InvalidBootloader"},
        {"e8 03 02 2f 00 00 38 40 ee 00 00 00 05 00 00 00 00 00 00 00 00 00 00 00", "InvalidBootloader"},
        {"e9 03 02 2f 00 00 38 40 ee 00 00 00 09 00 00 00 00 00 00 00 00 00 00 00", "InvalidBootloader"},
        {"e9 03 02 2f 00 00 38 40 ee 00 00 00 05", "InvalidBootloader"},
        {"e9 01 00 10 12 34 56 78 00 01 02 03 05 00 00 00 00 00 00 00 00 00 00", "InvalidBootloader"},
        {"e9 01 00 10 12 34 56 78 00 01 02 03 05 00 00 00 00 00 00 00 00 00 00 00", "built"},
    };
    // Each refused row breaks one rule above, either by length (7, 13 or 23 bytes) or by one
    // header byte. The last row has 24 bytes, and its other header bytes differ from the built-in
    // one's; it is accepted.
    for (const auto& bootloader : given) {
        EXPECT_EQ(kind_of(build(image, hex_bytes(bootloader.bytes), none, none, none)), bootloader.kind)
            << bootloader.bytes;
    }
    // An empty BootloaderTable with no bootloader given fails before any image is produced.
    EXPECT_EQ(kind_of(build(image, none, none, none, none, none, BootloaderTable{})),
              "MissingProgramData(MissingProgramData { chip: Esp32c3, item: \"second-stage bootloader\" })");

    const auto part = [](const char* name, PartitionType ty, SubType sub, uint32_t offset, uint32_t size) {
        return Partition{.ty = ty, .sub_type = sub, .offset = offset, .size = size, .name = name, .line = std::nullopt};
    };
    const PartitionTable ota{{part("nvs", CoreType::Data, DataType::Nvs, 0x9000, 0x6000),
                              part("ota_0", CoreType::App, AppType::Ota0, 0x20000, 0x100000)}};
    // With an OTA-only table the application goes to ota_0's offset rather than 0x10000.
    auto format = build(image, none, none, none, none, ota);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->flash_segments()[2].addr, 0x20000u);

    // A table given as a value has no CSV text behind it, so its diagnostic shows none.
    const PartitionTable no_app{{part("nvs", CoreType::Data, DataType::Nvs, 0x9000, 0x6000)}};
    const auto without_app = build(image, none, none, none, none, no_app);
    ASSERT_FALSE(without_app);
    EXPECT_EQ(debug_text(without_app.error()), "MalformedPartitionTable(NoApp(NoAppError { source_code: None }))");
    const Diagnostic facts = diagnostic(without_app.error());
    EXPECT_EQ(facts.code, "burnkit::partition_table::no_app");
    EXPECT_EQ(facts.help, "Partition table must contain a factory or ota app partition");
    EXPECT_EQ(facts.source_text, std::nullopt);

    // 24 header + 8 + 64 data, padded to 112, + 32 digest: 144 bytes fit exactly, 143 do not.
    for (const auto& [size, fits] : {std::pair{144u, true}, std::pair{143u, false}}) {
        const PartitionTable small{{part("factory", CoreType::App, AppType::Factory, 0x10000, size)}};
        testing::internal::CaptureStdout();
        auto built = Esp32BootloaderFormat::create(image, Chip::Esp32c3, *chip_facts(Chip::Esp32c3).image_params,
                                                   small, SYNTHETIC_BOOTLOADER, none, none, none);
        const std::string line = captured_stdout();
        EXPECT_EQ(kind_of(built), fits ? "built" : "ElfTooBig") << size;
        EXPECT_EQ(line, fits ? "App/part. size:    144/144 bytes, 100.00%\n"
                             : "App/part. size:    144/143 bytes, 100.70%\n");
    }
}

TEST(Esp32BootloaderFormat, MergedSegmentsTailRoomAndUnalignableFlashSegments) {
    std::vector<CodeSegment> segments;
    const auto bytes = hex_bytes("01 02 03 04 05 06 07 08");
    for (uint32_t addr : {0x108u, 0x100u, 0x104u, 0x200u, 0x100u}) segments.emplace_back(addr, std::span(bytes).first(4));
    // Sorted by address, the inputs are 0x100, 0x100, 0x104, 0x108 and 0x200. A segment joins the
    // one before it only when it starts where that one ends, so three segments remain.
    const auto merged = merge_adjacent_segments(std::move(segments));
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].addr, 0x100u);
    // Equal addresses keep their order; only the later of the two is followed by 0x104.
    EXPECT_EQ(merged[0].size(), 4u);
    EXPECT_EQ(merged[1].addr, 0x100u);
    EXPECT_EQ(merged[1].size(), 12u);
    EXPECT_EQ(merged[2].addr, 0x200u);

    // Data at image offset 0x20 that would end 0x10 bytes past a 64 KB boundary is stretched to end 0x24 past it.
    {
        // The section holds 0xFFF0 bytes at 0x42000020, so with its data at image offset 0x20 it
        // would end at 0x10010.
        const auto elf = build_elf(false, 0, {{.addr = 0x42000020, .bytes = std::vector<uint8_t>(0xFFF0, 5)}}, {});
        const ElfFirmwareImage image = parsed(elf);
        auto format = build(image, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        ASSERT_TRUE(format);
        const auto records = parse_app_image(view(format->flash_segments()[2]), 5);
        // A single record means no filler was added. Its length grows by 0x14, so the data ends at
        // 0x20 + 0x10004 = 0x10024.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].data_offset, 0x20u);
        EXPECT_EQ(records[0].length, 0xFFF0u + 0x14u);
    }

    // A flash section at an address off a 4-byte boundary is refused, not looped over.
    const auto elf = build_elf(false, 0, {{.addr = 0x42000022, .bytes = hex_bytes("01 02 03 04")}}, {});
    const ElfFirmwareImage image = parsed(elf);
    auto format = build(image, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(format);
    EXPECT_TRUE(std::holds_alternative<Error::InvalidElf>(format.error().kind));
}

// The flash section must land at an image offset equal to its address modulo 64 KB. The room
// before it is filled either with the leading part of the RAM section or with a zero-address
// record, and parse_app_image's checks still apply.
TEST(Esp32BootloaderFormat, GapsFilledWithPiecesOfRamOrShortZeroRecords) {
    // A record as expected: every data byte is `fill`.
    struct Expected {
        uint32_t addr;
        std::size_t data_offset;
        uint32_t length;
        uint8_t fill;
    };
    struct Case {
        const char* name;
        uint32_t flash_addr;  // 4 bytes 0xC3
        std::size_t ram_size;  // at 0x3FC88000, bytes 0x5A
        std::vector<Expected> records;
    };
    // The header is 24 bytes, so a flash segment at 0x...0100 leaves a gap of 0xE0 bytes before its record.
    const Case cases[] = {
        {"a RAM segment longer than the gap is split and its rest comes after the flash data",
         0x42000100,
         0x200,
         {{0x3FC88000, 0x20, 0xD8, 0x5A}, {0x42000100, 0x100, 4, 0xC3}, {0x3FC880D8, 0x10C, 0x128, 0x5A}}},
        {"a gap that leaves room for 8 bytes of filler takes a zero record",
         0x42000030,
         0x10,
         {{0x0, 0x20, 8, 0x00}, {0x42000030, 0x30, 4, 0xC3}, {0x3FC88000, 0x3C, 0x10, 0x5A}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto elf = build_elf(false, 0x40380000,
                                   {{.addr = c.flash_addr, .bytes = std::vector<uint8_t>(4, 0xC3)},
                                    {.addr = 0x3FC88000, .bytes = std::vector<uint8_t>(c.ram_size, 0x5A)}},
                                   {});
        const ElfFirmwareImage image = parsed(elf);
        auto format = build(image, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        ASSERT_TRUE(format);
        const auto app = view(format->flash_segments()[2]);
        const std::vector<Record> records = parse_app_image(app, 5);
        ASSERT_EQ(records.size(), c.records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(i);
            const Expected& e = c.records[i];
            EXPECT_EQ(records[i].addr, e.addr);
            EXPECT_EQ(records[i].data_offset, e.data_offset);
            EXPECT_EQ(records[i].length, e.length);
            const auto data = app.subspan(records[i].data_offset, records[i].length);
            // Every data byte must equal the fill, which catches a record pointing at the wrong
            // part of the image.
            EXPECT_TRUE(std::all_of(data.begin(), data.end(), [&](uint8_t b) { return b == e.fill; }));
        }
    }
}

// Each row gives the expected outcome for a chip, requested kind and revision; no kind means the
// chip's default. ESP32-C3 direct boot is refused at revision 2 but built at 3, at 4 or with no
// revision.
TEST(GetFlashImage, FormatsPerChipAndRevision) {
    enum Built { Bootloader, DirectBoot, Esp8266, Refused };
    struct Case {
        Chip chip;
        std::optional<ImageFormatKind> kind;
        std::optional<uint32_t> revision;
        Built built;
    };
    const auto boot = ImageFormatKind::Bootloader;
    const auto direct = ImageFormatKind::DirectBoot;
    const std::vector<Case> cases = {
        {Chip::Esp32, std::nullopt, std::nullopt, Bootloader}, {Chip::Esp32, boot, 1, Bootloader},
        {Chip::Esp32, direct, 3, Refused},                     {Chip::Esp32c2, boot, std::nullopt, Bootloader},
        {Chip::Esp32c2, direct, 0, DirectBoot},                {Chip::Esp32c3, std::nullopt, 2, Bootloader},
        {Chip::Esp32c3, direct, 2, Refused},                   {Chip::Esp32c3, direct, 3, DirectBoot},
        {Chip::Esp32c3, direct, 4, DirectBoot},                {Chip::Esp32c3, direct, std::nullopt, DirectBoot},
        {Chip::Esp32s2, boot, std::nullopt, Bootloader},       {Chip::Esp32s2, direct, std::nullopt, Refused},
        {Chip::Esp32s3, boot, std::nullopt, Bootloader},       {Chip::Esp32s3, direct, 0, DirectBoot},
        {Chip::Esp8266, std::nullopt, std::nullopt, Esp8266},  {Chip::Esp8266, boot, std::nullopt, Esp8266},
        {Chip::Esp8266, direct, std::nullopt, Refused},
    };
    // Magic at 0 and at 0x400; its bytes lie in RAM on every chip, so each format can be built.
    const auto magic = hex_bytes("1d 04 db ae 1d 04 db ae");
    // The block is 0x408 bytes so the second copy at 0x400 fits. The program header's physical
    // address is 0x3FC88000 with its low 22 bits cleared, i.e. 0x3FC00000.
    std::vector<uint8_t> block(0x408, 0);
    std::copy(magic.begin(), magic.end(), block.begin());
    std::copy(magic.begin(), magic.end(), block.begin() + 0x400);
    const auto elf = build_elf(false, 0, {{.addr = 0x3FC88000, .bytes = block}},
                               {{.paddr = 0x3FC88000 & ~0x3FFFFFu, .section = 0, .filesz = block.size()}});
    const ElfFirmwareImage image = parsed(elf);
    const BootloaderTable bootloaders = bootloader_table_for_all();
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} {} {}", display_name(c.chip), c.kind ? debug_name(*c.kind) : "none",
                                 c.revision.value_or(99)));
        testing::internal::CaptureStdout();
        // Every case uses 4 MB flash and the same bootloader table, so only chip, kind and
        // revision vary.
        auto format = get_flash_image(image, c.chip, std::nullopt, std::nullopt, c.kind, c.revision, std::nullopt,
                                      FlashSize::Flash4Mb, std::nullopt, bootloaders);
        captured_stdout();
        if (c.built == Refused) {
            ASSERT_FALSE(format);
            const auto* error = std::get_if<Error::UnsupportedImageFormat>(&format.error().kind);
            ASSERT_NE(error, nullptr);
            // The refusal carries the requested kind and the chip, but a revision only for the
            // ESP32-C3.
            EXPECT_EQ(error->error.format, *c.kind);
            EXPECT_EQ(error->error.chip, c.chip);
            EXPECT_EQ(error->error.revision, c.chip == Chip::Esp32c3 ? c.revision : std::nullopt);
            continue;
        }
        ASSERT_TRUE(format) << debug_text(format.error());
        const ImageFormat* built = format->get();
        // Exactly one of the three casts must succeed, and it must match the expected format.
        EXPECT_EQ(dynamic_cast<const Esp32BootloaderFormat*>(built) != nullptr, c.built == Bootloader);
        EXPECT_EQ(dynamic_cast<const Esp32DirectBootFormat*>(built) != nullptr, c.built == DirectBoot);
        EXPECT_EQ(dynamic_cast<const Esp8266Format*>(built) != nullptr, c.built == Esp8266);
        if (c.built == Bootloader) {
            // For bootloader formats the first segment sits at the chip's boot address, and the
            // application must carry that chip's id.
            const auto& params = *chip_facts(c.chip).image_params;
            const auto segments = built->flash_segments();
            EXPECT_EQ(segments[0].addr, params.boot_addr);
            parse_app_image(view(segments[2]), params.chip_id);
        }
    }
}

}  // namespace
