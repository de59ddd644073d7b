/*
 * Runs a table of flash writes on a simulated chip and checks two outcomes: accepted writes leave
 * exactly the expected bytes, and refused writes change nothing. Each Plan is either an ELF write
 * or a raw binary write. An ELF write goes through flash_elf_image, with an optional bootloader
 * file and table file written to a temporary folder. A binary write goes through the flasher
 * directly. For accepted plans, expected_segments rebuilds the segments on its own with
 * get_flash_image and compares them with the simulated flash. For refusals, flash_changes counts
 * erase and write commands, and the whole flash is compared with its blank start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "burnkit/cli/flash_elf_image.h"
#include "burnkit/image_format/get_flash_image.h"
#include "burnkit/partition_table/partition_table_from_bytes.h"
#include "tests/support/fixtures/captured_stdout.h"
#include "tests/support/fixtures/elf_builder.h"
#include "tests/support/fixtures/elf_fixture.h"
#include "tests/support/fixtures/synthetic_bootloader.h"
#include "tests/support/fixtures/synthetic_stub.h"
#include "tests/support/fixtures/working_folder.h"
#include "tests/support/sim_chip/elf_bench.h"

namespace {

using namespace burnkit;
using namespace testing_support;

// 4 << 20 is 0x400000, the end address that the refusal messages give for the 4MB flash.
constexpr std::size_t FLASH_BYTES = 4u << 20;

// An ESP8266 firmware: one RAM section of `ram_size` bytes, which makes a main image of
// ram_size + 24 bytes when that is a multiple of 16, and an IROM section at `irom_addr`.
std::vector<uint8_t> esp8266_elf(std::size_t ram_size, uint32_t irom_addr, std::size_t irom_size) {
    // The RAM section sits at the entry address. With ram_size = 0x1000 - 24 the main image is
    // exactly 0x1000 bytes. The plan names map IROM addresses to flash by their offset from
    // 0x40200000, so 0x40201000 lands right at the next sector.
    return build_elf(false, 0x40100000,
                     {{.addr = 0x40100000, .bytes = std::vector<uint8_t>(ram_size, 0xA7)},
                      {.addr = irom_addr, .bytes = std::vector<uint8_t>(irom_size, 0x5C)}},
                     {});
}

// An ESP32-C3 firmware whose application image is 0x90 bytes: headers, one 64-byte RAM record,
// checksum and digest.
std::vector<uint8_t> small_esp32c3_elf() {
    return build_elf(false, 0x40380000, {{.addr = 0x40380000, .bytes = std::vector<uint8_t>(64, 7)}}, {});
}

// Starts from the synthetic bootloader, sets byte 12 to the chip id, then pads with 0x3B or
// truncates to size. The plans pass 5 with the ESP32-C3, and 9 for a bootloader that the ESP32-C3
// write refuses as InvalidBootloader.
std::vector<uint8_t> bootloader_of(std::size_t size, uint8_t chip_id) {
    std::vector<uint8_t> bootloader = SYNTHETIC_BOOTLOADER;
    bootloader[12] = chip_id;
    bootloader.resize(size, 0x3B);
    return bootloader;
}

// FACTORY_AT_0 puts the app where the refusal expects it to share sector 0x0 with another segment.
// The PAST tables put it at 0x400000 and 0x200000, just beyond 4 MB and 2 MB. FACTORY_AT_64K is
// the table used by the accepted layout.
const std::string FACTORY_AT_0 =
    "otadata, data, ota, 0x110000, 0x2000,\n"
    "factory, app, factory, 0x0, 1M,\n";
const std::string FACTORY_PAST_4MB =
    "otadata, data, ota, 0xd000, 0x2000,\n"
    "factory, app, factory, 0x400000, 1M,\n";
const std::string FACTORY_PAST_2MB =
    "otadata, data, ota, 0xd000, 0x2000,\n"
    "factory, app, factory, 0x200000, 1M,\n";
const std::string FACTORY_AT_64K =
    "otadata, data, ota, 0xd000, 0x2000,\n"
    "factory, app, factory, 0x10000, 1M,\n";

// One write on a simulated board whose 4 MB flash holds 00 everywhere: an ELF image through the
// front end (with a bootloader file, a table file and the otadata erase when a table is given), or
// a binary.
struct Plan {
    const char* name;
    Chip chip;
    std::vector<uint8_t> elf = {};  // empty: the binary write
    // nullopt passes no bootloader file to the ELF write.
    std::optional<std::vector<uint8_t>> bootloader = std::nullopt;
    std::optional<std::string> table = std::nullopt;
    std::optional<FlashSize> size = std::nullopt;  // the flash size the ELF write is given
    // Target address and bytes of a binary write; ignored when elf is non-empty.
    uint32_t bin_addr = 0;
    std::vector<uint8_t> bin = {};
    // When set, the bench is given the synthetic stub table; otherwise it gets nullptr.
    bool stub = false;
    std::string refusal = "";  // the error's debug form; empty when the write is accepted
};

// The segments that the ELF write should leave in flash, built here by the image format alone.
std::vector<RomSegment> expected_segments(const Plan& plan, const ElfBench& bench) {
    // A binary write should leave its own bytes at bin_addr. Borrowing is fine because every plan
    // lives in the test's array for the whole loop.
    if (plan.elf.empty()) return {RomSegment{plan.bin_addr, CowBytes::borrowed(plan.bin)}};
    std::optional<PartitionTable> table;
    if (plan.table) {
        // The table is parsed from the same CSV text that the write reads from its file. A parse
        // failure fails the test, but the segments are still built without a table.
        auto parsed_table = partition_table_from_bytes(std::vector<uint8_t>(plan.table->begin(), plan.table->end()));
        EXPECT_TRUE(parsed_table);
        if (parsed_table) table = std::move(*parsed_table);
    }
    // get_flash_image may print; captured_stdout() collects and drops that text.
    testing::internal::CaptureStdout();
    // The size is fixed at Flash4Mb, the simulated flash. The only plan that gives a smaller size
    // is a refusal, so it never reaches this point.
    auto format = get_flash_image(parsed(plan.elf), plan.chip, plan.bootloader, std::move(table), std::nullopt,
                                  std::nullopt, std::nullopt, FlashSize::Flash4Mb, std::nullopt, bench.bootloaders);
    captured_stdout();
    EXPECT_TRUE(format);
    std::vector<RomSegment> owned;
    if (!format) return owned;
    // Each segment's bytes are copied into an owned buffer, because the data may view into format,
    // which is destroyed on return.
    for (const RomSegment& segment : (*format)->flash_segments()) {
        const auto bytes = segment.data.view();
        owned.push_back(RomSegment{segment.addr, CowBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()))});
    }
    return owned;
}

// The write's error in debug form, or empty on success.
std::string write(const Plan& plan, ElfBench& bench) {
    // A binary plan goes straight to the flasher, without the ELF front end.
    if (plan.elf.empty()) {
        auto written = bench.flasher->write_bin_to_flash(plan.bin_addr, plan.bin);
        return written ? "" : debug_text(written.error());
    }
    // flash_elf_image takes the bootloader and table only as paths. The files live in a temporary
    // folder that lasts until the write has returned.
    WorkingFolder folder;
    if (plan.bootloader) folder.write_file("boot.bin", std::string(plan.bootloader->begin(), plan.bootloader->end()));
    if (plan.table) folder.write_file("table.csv", *plan.table);
    testing::internal::CaptureStdout();
    // plan.size nullopt leaves the flash size to the front end. The final flag is true exactly
    // when a table is given.
    auto written = flash_elf_image(
        *bench.flasher, plan.elf, plan.bootloader ? std::optional(folder.path() / "boot.bin") : std::nullopt,
        plan.table ? std::optional(folder.path() / "table.csv") : std::nullopt, std::nullopt, std::nullopt, plan.size,
        std::nullopt, plan.table.has_value());
    captured_stdout();
    if (written) return "";
    // The refusal strings are debug forms of a burnkit Error, so one held in the variant is shown
    // in debug form; any other failure is shown in display form.
    const auto* error = std::get_if<Error>(&written.error().error());
    return error ? debug_text(*error) : display_text(written.error());
}

// Requests that erase or write flash; the ESP8266's flash enable (a begin of nothing) is neither.
std::size_t flash_changes(const SimChip& chip) {
    const auto commands = chip.commands();
    return static_cast<std::size_t>(std::count_if(commands.begin(), commands.end(), [](const SimReceivedCommand& c) {
        switch (c.type) {
            case CommandType::FlashBegin:
                // A FlashBegin whose first two words are both zero is not counted; any other begin
                // starts a real write.
                return c.word(0) != 0 || c.word(1) != 0;
            case CommandType::FlashDeflateBegin:
            case CommandType::FlashData:
            case CommandType::FlashDeflateData:
            case CommandType::EraseRegion:
            case CommandType::EraseFlash:
                return true;
            default:
                return false;
        }
    }));
}

TEST(WritePlan, AcceptedPlansReadBackAndRefusedOnesLeaveTheFlashAlone) {
    // 0x1000 bytes, exactly one 4 KiB sector.
    const std::vector<uint8_t> a5(0x1000, 0xA5);
    std::vector<uint8_t> noise(100000);
    // The bytes run 1, 8, 15, ... and wrap at 256, so a misplaced or repeated block in the
    // 100,000-byte stub write shows up as a mismatch.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7 + 1);
    // Accepted plans come first, then refusals, each with the exact debug text of its error. For
    // example, a 0x30-byte main image covers 0x0 to 0x30 and IROM sits at 0x800, so both fall in
    // sector 0x0 and writing either would erase the other. The 0xFFFFF800 plan ends at 0xFFFFF800
    // + 0x1000 = 0x100000800, which the message shows in full rather than wrapped.
    const Plan plans[] = {
        {.name = "ESP8266 fixture: main image below 0x1000, IROM at 0x1010", .chip = Chip::Esp8266,
         .elf = fixture("esp8266.elf")},
        {.name = "ESP8266: 0x1000-byte main image, IROM at 0x1000", .chip = Chip::Esp8266,
         .elf = esp8266_elf(0x1000 - 24, 0x40201000, 16)},
        {.name = "ESP8266: 0x3000-byte main image, IROM at 0x3000", .chip = Chip::Esp8266,
         .elf = esp8266_elf(0x3000 - 24, 0x40203000, 16)},
        {.name = "ESP8266: 0x2000-byte IROM block at 0x10010", .chip = Chip::Esp8266,
         .elf = esp8266_elf(16, 0x40210010, 0x2000)},
        {.name = "ESP8266 with the stub: 100,000 bytes at 0x10000", .chip = Chip::Esp8266, .bin_addr = 0x10000,
         .bin = noise, .stub = true},
        {.name = "ESP32: 0x1000 bytes at 0x10800", .chip = Chip::Esp32, .bin_addr = 0x10800, .bin = a5},
        {.name = "ESP32: the last sector of the flash", .chip = Chip::Esp32, .bin_addr = 0x3FF000, .bin = a5},
        {.name = "ESP32-C3: bootloader, table and application", .chip = Chip::Esp32c3, .elf = small_esp32c3_elf(),
         .bootloader = bootloader_of(0x7010, 5), .table = FACTORY_AT_64K},

        {.name = "ESP8266: 0x30-byte main image, IROM at 0x800", .chip = Chip::Esp8266,
         .elf = esp8266_elf(0x30 - 24, 0x40200800, 16),
         .refusal = "InvalidElf(ElfError(\"the segment at flash 0x0 up to 0x30 and the one at 0x800 up to 0x810 "
                    "share the 4 KiB sector at 0x0, which writing either erases\"))"},
        {.name = "ESP8266: 0x1010-byte main image, IROM right after it", .chip = Chip::Esp8266,
         .elf = esp8266_elf(0x1010 - 24, 0x40201010, 16),
         .refusal = "InvalidElf(ElfError(\"the segment at flash 0x0 up to 0x1010 and the one at 0x1010 up to 0x1020 "
                    "share the 4 KiB sector at 0x1000, which writing either erases\"))"},
        {.name = "ESP32-C3: a 0x8010-byte bootloader runs into the table's sector", .chip = Chip::Esp32c3,
         .elf = small_esp32c3_elf(), .bootloader = bootloader_of(0x8010, 5),
         .refusal = "InvalidElf(ElfError(\"the segment at flash 0x0 up to 0x8010 and the one at 0x8000 up to 0x8C00 "
                    "share the 4 KiB sector at 0x8000, which writing either erases\"))"},
        {.name = "ESP32-C3: factory partition at 0x0", .chip = Chip::Esp32c3, .elf = small_esp32c3_elf(),
         .table = FACTORY_AT_0,
         .refusal = "InvalidElf(ElfError(\"the segment at flash 0x0 up to 0x18 and the one at 0x0 up to 0x90 "
                    "share the 4 KiB sector at 0x0, which writing either erases\"))"},
        {.name = "ESP32-C3: factory partition past the 4 MB detected", .chip = Chip::Esp32c3,
         .elf = small_esp32c3_elf(), .table = FACTORY_PAST_4MB,
         .refusal = "InvalidElf(ElfError(\"the segment at flash 0x400000 up to 0x400090 does not fit the 4MB flash "
                    "(0x0 up to 0x400000)\"))"},
        {.name = "ESP32-C3: factory partition past the 2 MB given, inside the 4 MB detected", .chip = Chip::Esp32c3,
         .elf = small_esp32c3_elf(), .table = FACTORY_PAST_2MB, .size = FlashSize::Flash2Mb,
         .refusal = "InvalidElf(ElfError(\"the segment at flash 0x200000 up to 0x200090 does not fit the 2MB flash "
                    "(0x0 up to 0x200000)\"))"},
        {.name = "ESP32-C3: a bootloader made for the ESP32-S3", .chip = Chip::Esp32c3, .elf = small_esp32c3_elf(),
         .bootloader = bootloader_of(24, 9), .table = FACTORY_AT_64K, .refusal = "InvalidBootloader"},
        {.name = "ESP32: one byte past the flash", .chip = Chip::Esp32, .bin_addr = 0x3FF001, .bin = a5,
         .refusal = "InvalidElf(ElfError(\"the segment at flash 0x3FF001 up to 0x400001 does not fit the 4MB flash "
                    "(0x0 up to 0x400000)\"))"},
        {.name = "ESP32: an end past 4 GiB", .chip = Chip::Esp32, .bin_addr = 0xFFFFF800, .bin = a5,
         .refusal = "InvalidElf(ElfError(\"the segment at flash 0xFFFFF800 up to 0x100000800 does not fit the 4MB "
                    "flash (0x0 up to 0x400000)\"))"},
    };
    // A fresh bench per plan keeps one plan's commands and flash from leaking into the next. Every
    // chip gets the stub entry, but only stub plans get the table.
    const SyntheticStub stub;
    const std::vector<uint8_t> blank(FLASH_BYTES, 0x00);
    for (const Plan& plan : plans) {
        SCOPED_TRACE(plan.name);
        const StubTable stubs = stub.table({plan.chip});
        ElfBench bench(
            plan.chip, [](SimChipOptions& o) { o.stub_entry = SyntheticStub::ENTRY; }, plan.stub ? &stubs : nullptr);
        ASSERT_TRUE(bench.flasher) << debug_text(bench.flasher.error());
        SimChip& chip = *bench.board.chip;
        // Zeroing all 4 MB first lets a refusal be checked by comparing the whole flash with
        // blank.
        chip.set_flash(0, blank);

        const std::string outcome = write(plan, bench);
        if (!plan.refusal.empty()) {
            EXPECT_EQ(outcome, plan.refusal);
            // A refusal must be decided before any erase or write command goes out, not merely end
            // with the same bytes.
            EXPECT_EQ(flash_changes(chip), 0u);
            EXPECT_TRUE(chip.flash(0, FLASH_BYTES) == blank) << "the flash changed";
            continue;
        }
        ASSERT_EQ(outcome, "");
        // Reports the first differing address. For a segment at 0x10000 that first differs at
        // index 0x20, it prints 0x10020.
        for (const RomSegment& segment : expected_segments(plan, bench)) {
            const auto bytes = segment.data.view();
            const auto flash = chip.flash(segment.addr, bytes.size());
            const auto wrong = std::mismatch(flash.begin(), flash.end(), bytes.begin()).first;
            EXPECT_EQ(wrong, flash.end()) << "segment at 0x" << std::hex << segment.addr << ": first wrong byte at 0x"
                                          << segment.addr + (wrong - flash.begin());
        }
    }
}

}  // namespace
