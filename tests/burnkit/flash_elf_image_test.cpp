/*
 * Drives flash_elf_image against a simulated ESP32-C3 board and checks both its reports and the
 * commands the simulated chip received. Each case writes its inputs into a fresh WorkingFolder,
 * then flashes the esp32c3.elf fixture with optional bootloader and partition-table paths and an
 * erase-otadata flag, capturing stdout. The cases show several things. Path and parse failures
 * stop before any write. Erasing otadata needs a table holding it, and only the first otadata is
 * erased, before the image is written. No erase happens before the image is built, and given files
 * land at their places in flash.
 */
#include "burnkit/cli/flash_elf_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "burnkit/partition_table/partition_table_binary.h"
#include "burnkit/partition_table/partition_table_from_bytes.h"
#include "tests/support/fixtures/captured_stdout.h"
#include "tests/support/fixtures/elf_fixture.h"
#include "tests/support/fixtures/synthetic_bootloader.h"
#include "tests/support/fixtures/working_folder.h"
#include "tests/support/sim_chip/elf_bench.h"

namespace {

using namespace burnkit;
using namespace testing_support;

// The text that ends stdout only after a successful flash.
constexpr const char* COMPLETED = "\nFlashing has completed!\n";

// Holds otadata and puts the factory app at 0x20000, so the application moves off 0x10000.
const std::string OTADATA_CSV =
    "# Name, Type, SubType, Offset, Size, Flags\n"
    "nvs, data, nvs, 0x9000, 0x4000,\n"
    "otadata, data, ota, 0xd000, 0x2000,\n"
    "phy_init, data, phy, 0xf000, 0x1000,\n"
    "factory, app, factory, 0x20000, 1M,\n";

// Holds no otadata partition, so asking to erase otadata with this table fails.
const std::string NO_OTADATA_CSV =
    "nvs, data, nvs, 0x9000, 0x6000,\n"
    "phy_init, data, phy, 0xf000, 0x1000,\n"
    "factory, app, factory, 0x10000, 1M,\n";

// Copies the bytes unchanged into a string, embedded zeros included, for
// WorkingFolder::write_file.
std::string as_text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A partition with no source line, as a table built from values has no CSV text behind it.
Partition part(const char* name, PartitionType ty, SubType sub, uint32_t offset, uint32_t size) {
    return Partition{.ty = ty, .sub_type = sub, .offset = offset, .size = size, .name = name, .line = std::nullopt};
}

// A binary table with two otadata partitions, which the CSV form would refuse.
std::string two_otadata_table() {
    auto bytes = partition_table_to_bin(PartitionTable{{
        part("nvs", CoreType::Data, DataType::Nvs, 0x9000, 0x4000),
        part("otadata", CoreType::Data, DataType::Ota, 0xD000, 0x2000),
        part("phy_init", CoreType::Data, DataType::Phy, 0xF000, 0x1000),
        part("otadata2", CoreType::Data, DataType::Ota, 0x1E000, 0x2000),
        part("factory", CoreType::App, AppType::Factory, 0x20000, 0x100000),
    }});
    // An empty string when the table cannot be serialized.
    return bytes ? as_text(*bytes) : std::string();
}

// A binary table with otadata and no app partition, which the CSV form would refuse.
std::string no_app_table() {
    auto bytes = partition_table_to_bin(PartitionTable{{
        part("otadata", CoreType::Data, DataType::Ota, 0xD000, 0x2000),
        part("nvs", CoreType::Data, DataType::Nvs, 0x10000, 0x10000),
    }});
    return bytes ? as_text(*bytes) : std::string();
}

// The flash result together with everything printed while it ran.
struct Outcome {
    ReportResult<void> result;
    std::string out;
};

Outcome flash(ElfBench& bench, std::optional<std::filesystem::path> bootloader,
              std::optional<std::filesystem::path> table, bool erase_otadata) {
    // The fixture is read once and shared by every call.
    static const std::vector<uint8_t> ELF = fixture("esp32c3.elf");
    testing::internal::CaptureStdout();
    auto result = flash_elf_image(*bench.flasher, ELF, std::move(bootloader), std::move(table), std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt, erase_otadata);
    return {std::move(result), captured_stdout()};
}

// Position of the first request of the type in what the chip received, or the count when there is none.
std::size_t first_of(const SimChip& chip, CommandType type) {
    // The iterator difference gives the index. When nothing matches, find_if returns end, so the
    // result equals the count and sorts after any real position.
    const auto commands = chip.commands();
    return static_cast<std::size_t>(std::find_if(commands.begin(), commands.end(),
                                                 [type](const SimReceivedCommand& c) { return c.type == type; }) -
                                    commands.begin());
}

// Every case gets a fresh folder and bench, so the commands the simulated chip records belong to
// that case alone.
TEST(FlashElfImage, FilesTablesAndOtadataErase) {
    using Erase = std::pair<uint32_t, uint32_t>;
    struct Case {
        const char* name;
        std::optional<std::string> bootloader;
        std::optional<std::string> table;
        bool erase_otadata;
        std::optional<SimFault> fault;
        // the report's display text and its cause's, or empty for success
        std::string display;
        std::string cause;
        bool writes;
        std::vector<Erase> erase_requests;
    };
    const std::optional<SimFault> no_fault;
    // Makes the simulated chip answer EraseRegion with an error status.
    const SimFault refused_erase{.kind = SimFault::Kind::ErrorStatus, .command = CommandType::EraseRegion};
    // Missing files fail with the OS text and no cause, while a folder or an unparseable table
    // fails with a cause. Erase requests are checked as (offset, size) pairs. With two otadata
    // partitions only the one at 0xD000 is erased. A refused erase is still recorded as sent,
    // though nothing is written afterwards.
    const Case cases[] = {
        {"nothing but the image", {}, {}, false, no_fault, "", "", true, {}},
        {"CSV table, no erase", {}, "ota.csv", false, no_fault, "", "", true, {}},
        {"bootloader file", "boot.bin", {}, false, no_fault, "", "", true, {}},
        {"missing bootloader file", "absent.bin", {}, false, no_fault, "No such file or directory", "", false, {}},
        {"missing table file", {}, "absent.csv", false, no_fault, "No such file or directory", "", false, {}},
        {"table path is a folder", {}, "folder", false, no_fault, "Failed to open partition table",
         "Is a directory", false, {}},
        {"table neither binary nor CSV", {}, "garbage.bin", false, no_fault, "Failed to parse partition table",
         "Invalid partition table", false, {}},
        {"erase without a table", {}, {}, true, no_fault, "Missing partition table", "", false, {}},
        {"erase with only nvs and phy", {}, "plain.csv", true, no_fault, "No otadata partition was found", "", false, {}},
        {"erase from CSV", {}, "ota.csv", true, no_fault, "", "", true, {{0xD000, 0x2000}}},
        {"erase the first of two", {}, "two.bin", true, no_fault, "", "", true, {{0xD000, 0x2000}}},
        {"erase refused", {}, "ota.csv", true, refused_erase, "The bootloader returned an error",
         "Error while running EraseRegion command", false, {{0xD000, 0x2000}}},
    };
    // Byte 8 is changed so the given file differs from the built-in bootloader.
    std::vector<uint8_t> bootloader = SYNTHETIC_BOOTLOADER;
    bootloader[8] = 0x55;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkingFolder folder;
        folder.write_file("ota.csv", OTADATA_CSV);
        folder.write_file("plain.csv", NO_OTADATA_CSV);
        folder.write_file("two.bin", two_otadata_table());
        folder.write_file("garbage.bin", "\x01\x02 not, a, table\n");
        folder.write_file("boot.bin", as_text(bootloader));
        folder.make_folder("folder");
        // The options callback installs the case's fault, if it has one.
        ElfBench bench(Chip::Esp32c3, [&](SimChipOptions& o) {
            if (c.fault) o.faults = {*c.fault};
        });
        ASSERT_TRUE(bench.flasher) << debug_text(bench.flasher.error());
        const auto in_folder = [&](const std::optional<std::string>& name) {
            return name ? std::optional(folder.path() / *name) : std::nullopt;
        };

        auto [result, out] = flash(bench, in_folder(c.bootloader), in_folder(c.table), c.erase_otadata);
        const SimChip& chip = *bench.board.chip;
        if (c.display.empty()) {
            ASSERT_TRUE(result) << display_text(result.error());
            EXPECT_TRUE(out.ends_with(COMPLETED)) << out;
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(display_text(result.error()), c.display);
            const auto causes = cause_chain(cause(result.error()));
            // Only the first link of the cause chain is compared; it counts as empty when there is
            // none.
            EXPECT_EQ(causes.empty() ? "" : causes.front(), c.cause);
            // A refused erase comes after the image build, which prints its size line.
            EXPECT_EQ(out.find("Flashing has completed!"), std::string::npos) << out;
        }
        EXPECT_EQ(!chip.commands(CommandType::FlashDeflateBegin).empty(), c.writes);
        std::vector<Erase> erased;
        for (const auto& erase : chip.commands(CommandType::EraseRegion)) {
            // The first two words of each EraseRegion request are read as its offset and size.
            erased.emplace_back(erase.word(0), erase.word(1));
        }
        EXPECT_EQ(erased, c.erase_requests);
        if (!c.erase_requests.empty()) {
            // Erasing must come before the first write. If nothing was written, first_of returns
            // the count and the check still holds.
            EXPECT_LT(first_of(chip, CommandType::EraseRegion), first_of(chip, CommandType::FlashDeflateBegin));
        }
    }
}

// Each case asks to erase otadata with a table given, yet fails while the image is built, so the
// chip must receive neither an erase nor a write.
TEST(FlashElfImage, NothingIsErasedUntilTheImageIsBuilt) {
    struct Case {
        const char* name;
        std::vector<uint8_t> elf;
        std::optional<std::string> bootloader;
        std::string table;
        bool bootloader_in_build;
        std::string display;
    };
    const std::vector<uint8_t> elf = fixture("esp32c3.elf");
    // The first case breaks the ELF magic in its fourth byte and the third gives a three-byte
    // bootloader. The last writes a binary table with otadata but no app under a .csv name.
    const Case cases[] = {
        {"no ELF file", {0x7F, 'E', 'L', 'G', 1, 1, 1, 0}, {}, OTADATA_CSV, true, "Supplied elf image is not valid"},
        {"no bootloader in the build", elf, {}, OTADATA_CSV, false,
         "This build carries no second-stage bootloader for the ESP32-C3"},
        {"bootloader file too short", elf, "short.bin", OTADATA_CSV, true, "The provided bootloader binary is not valid"},
        {"table without an app partition", elf, {}, no_app_table(), true, "No app partition was found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkingFolder folder;
        folder.write_file("table.csv", c.table);
        folder.write_file("short.bin", "\xE9\x03\x02");
        ElfBench bench(Chip::Esp32c3);
        ASSERT_TRUE(bench.flasher) << debug_text(bench.flasher.error());
        const BootloaderTable none{};
        // An empty BootloaderTable leaves the flasher without any built-in bootloader.
        if (!c.bootloader_in_build) bench.flasher->use_bootloaders(none);
        const auto bootloader = c.bootloader ? std::optional(folder.path() / *c.bootloader) : std::nullopt;

        testing::internal::CaptureStdout();
        auto result = flash_elf_image(*bench.flasher, c.elf, bootloader, folder.path() / "table.csv", std::nullopt,
                                      std::nullopt, std::nullopt, std::nullopt, true);
        captured_stdout();
        ASSERT_FALSE(result);
        EXPECT_EQ(display_text(result.error()), c.display);
        EXPECT_TRUE(bench.board.chip->commands(CommandType::EraseRegion).empty());
        EXPECT_TRUE(bench.board.chip->commands(CommandType::FlashDeflateBegin).empty());
    }
}

TEST(FlashElfImage, GivenFilesShapeWhatLandsInFlash) {
    WorkingFolder folder;
    folder.write_file("ota.csv", OTADATA_CSV);
    std::vector<uint8_t> bootloader = SYNTHETIC_BOOTLOADER;
    bootloader[8] = 0x55;
    folder.write_file("boot.bin", as_text(bootloader));
    ElfBench bench(Chip::Esp32c3);
    ASSERT_TRUE(bench.flasher) << debug_text(bench.flasher.error());

    // A path with a "." component still finds the bootloader file.
    auto [result, out] = flash(bench, folder.path() / "." / "boot.bin", folder.path() / "ota.csv", false);
    ASSERT_TRUE(result) << display_text(result.error());
    const SimChip& chip = *bench.board.chip;
    // The given bootloader is written at 0 unchanged, its altered byte 8 included.
    EXPECT_EQ(chip.flash(0, bootloader.size()), bootloader);
    // The table is read back from 0xC00 bytes of flash at 0x8000 and holds the four CSV rows in
    // order.
    auto table = partition_table_from_bytes(chip.flash(0x8000, 0xC00));
    ASSERT_TRUE(table) << debug_text(table.error());
    ASSERT_EQ(table->partitions.size(), 4u);
    EXPECT_EQ(table->partitions[1].name, "otadata");
    EXPECT_EQ(table->partitions[3].offset, 0x20000u);
    // The application at its partition, none at the default place.
    EXPECT_EQ(chip.flash(0x20000, 1), std::vector<uint8_t>{0xE9});
    EXPECT_EQ(chip.flash(0x10000, 1), std::vector<uint8_t>{0xFF});
}

// A silent reply to the second SpiAttach makes flashing fail as a communication error, and the
// captured output stays empty.
TEST(FlashElfImage, FailedImageWritePrintsNothing) {
    ElfBench bench(Chip::Esp32c3, [](SimChipOptions& o) {
        o.faults = {{.kind = SimFault::Kind::Silence, .command = CommandType::SpiAttach, .nth = 2}};
    });
    ASSERT_TRUE(bench.flasher) << debug_text(bench.flasher.error());
    auto [result, out] = flash(bench, std::nullopt, std::nullopt, false);
    ASSERT_FALSE(result);
    EXPECT_EQ(display_text(result.error()), "Communication error while flashing device");
    EXPECT_EQ(out, "");

    // Without a bootloader in the build the report names the chip.
    ElfBench unequipped(Chip::Esp32c3);
    ASSERT_TRUE(unequipped.flasher) << debug_text(unequipped.flasher.error());
    const BootloaderTable none{};
    unequipped.flasher->use_bootloaders(none);
    auto [missing, missing_out] = flash(unequipped, std::nullopt, std::nullopt, false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(display_text(missing.error()), "This build carries no second-stage bootloader for the ESP32-C3");
    EXPECT_EQ(missing_out, "");
}

}  // namespace
