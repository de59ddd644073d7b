/*
 * Checks, for each chip, the flash images that get_flash_image builds from an ELF file.
 * CHIP_IMAGES holds the expected layout, chip id and direct-boot offset for each chip. In the
 * bootloader format, a chip with a layout gets a bootloader, a partition table and an app at its
 * addresses. The table's nvs, phy_init and factory rows must match that layout, and the app header
 * must carry the chip id. The ESP8266 gets one image at 0 instead. The direct-boot format is built
 * from two ELF files that differ only in where the direct-boot magic lies. It must succeed only
 * when the magic sits at the chip's offset, and fail with a different error for chips without
 * direct boot.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "burnkit/chips/chip_facts.h"
#include "burnkit/elf/elf_firmware_image.h"
#include "burnkit/image_format/get_flash_image.h"
#include "burnkit/protocol/little_endian.h"
#include "tests/support/fixtures/captured_stdout.h"
#include "tests/support/fixtures/elf_builder.h"
#include "tests/support/fixtures/elf_fixture.h"
#include "tests/support/fixtures/hex_bytes.h"
#include "tests/support/fixtures/synthetic_bootloader.h"

namespace {

using namespace burnkit;
using namespace testing_support;

// A chip's flash layout, chip id and direct-boot magic offset, written out here.
struct ChipImage {
    Chip chip;
    // The last figure is the chip id, expected at bytes 12 and 13 of the app image.
    std::optional<ImageParams> layout;  // none: the ESP8266 image
    std::optional<uint32_t> direct_boot_magic_offset;  // none: no direct boot
};

// Only the app size and the first and last figures differ between chips: the C2 has 0x1F0000, and
// the S2 and S3 have 0x100000.
const ChipImage CHIP_IMAGES[] = {
    {Chip::Esp32, ImageParams{0x1000, 0x8000, 0x9000, 0x6000, 0xF000, 0x1000, 0x10000, 0x3F0000, 0}, std::nullopt},
    {Chip::Esp32c2, ImageParams{0x0, 0x8000, 0x9000, 0x6000, 0xF000, 0x1000, 0x10000, 0x1F0000, 12}, 0x0},
    {Chip::Esp32c3, ImageParams{0x0, 0x8000, 0x9000, 0x6000, 0xF000, 0x1000, 0x10000, 0x3F0000, 5}, 0x0},
    {Chip::Esp32s2, ImageParams{0x1000, 0x8000, 0x9000, 0x6000, 0xF000, 0x1000, 0x10000, 0x100000, 2}, std::nullopt},
    {Chip::Esp32s3, ImageParams{0x0, 0x8000, 0x9000, 0x6000, 0xF000, 0x1000, 0x10000, 0x100000, 9}, 0x400},
    {Chip::Esp8266, std::nullopt, std::nullopt},
};

// 0x408 bytes of RAM data whose load header puts them at flash offset 0, with the direct-boot magic
// at `magic_at`.
std::vector<uint8_t> elf_with_magic_at(uint32_t magic_at) {
    // 0x408 bytes leave room for the 8 magic bytes at offset 0x400 as well as at 0.
    std::vector<uint8_t> block(0x408, 0);
    const auto magic = hex_bytes("1d 04 db ae 1d 04 db ae");
    std::copy(magic.begin(), magic.end(), block.begin() + magic_at);
    // The program header's physical address 0x42000000 is what places these bytes at flash offset
    // 0.
    return build_elf(false, 0, {{.addr = 0x3FC88000, .bytes = block}},
                     {{.paddr = 0x42000000, .section = 0, .filesz = block.size()}});
}

Result<std::unique_ptr<ImageFormat>> image_for(const FirmwareImage& image, Chip chip, ImageFormatKind kind,
                                               const BootloaderTable& bootloaders) {
    // get_flash_image prints to standard output; the text is captured and thrown away, and
    // captured_stdout ends the capture.
    testing::internal::CaptureStdout();
    // Every optional setting is left unset, so each chip's defaults apply, including its
    // application size.
    auto format = get_flash_image(image, chip, std::nullopt, std::nullopt, kind, std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, bootloaders);
    captured_stdout();
    return format;
}

TEST(ChipImageParams, LayoutChipIdAndDirectBootOfEveryChip) {
    const BootloaderTable bootloaders = bootloader_table_for_all();
    const auto magic_at_0 = elf_with_magic_at(0);
    const auto magic_at_400 = elf_with_magic_at(0x400);
    const ElfFirmwareImage image_magic_at_0 = parsed(magic_at_0);
    const ElfFirmwareImage image_magic_at_400 = parsed(magic_at_400);
    const std::pair<const ElfFirmwareImage*, uint32_t> magic_images[] = {{&image_magic_at_0, 0x0},
                                                                           {&image_magic_at_400, 0x400}};

    for (const ChipImage& c : CHIP_IMAGES) {
        SCOPED_TRACE(display_name(c.chip));
        // No flash size given: the factory partition has the chip's own application size.
        auto built = image_for(image_magic_at_0, c.chip, ImageFormatKind::Bootloader, bootloaders);
        ASSERT_TRUE(built) << debug_text(built.error());
        const auto segments = (*built)->flash_segments();
        // For the ESP8266 the only segment starts with the image magic 0xE9.
        if (!c.layout) {
            ASSERT_EQ(segments.size(), 1u) << "the main image alone";
            EXPECT_EQ(segments[0].addr, 0x0u);
            EXPECT_EQ(segments[0].data.view()[0], 0xE9);
        } else {
            const ImageParams& l = *c.layout;
            ASSERT_EQ(segments.size(), 3u);
            EXPECT_EQ(segments[0].addr, l.boot_addr);
            EXPECT_EQ(segments[1].addr, l.partition_table_addr);
            EXPECT_EQ(segments[2].addr, l.app_addr);
            // Offset and size of the default table's nvs, phy_init and factory rows.
            const auto table = segments[1].data.view();
            const std::pair<uint32_t, uint32_t> rows[] = {
                {l.nvs_addr, l.nvs_size}, {l.phy_init_data_addr, l.phy_init_data_size}, {l.app_addr, l.app_size}};
            for (std::size_t i = 0; i < 3; ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(load_u32(table, 32 * i + 4), rows[i].first);
                EXPECT_EQ(load_u32(table, 32 * i + 8), rows[i].second);
            }
            const auto app = segments[2].data.view();
            // The chip id is a little-endian 16-bit value at bytes 12 and 13, the same place the
            // bootloader check reads.
            EXPECT_EQ(app[12] | app[13] << 8, l.chip_id);
        }

        // Direct boot finds the magic only at the chip's offset.
        for (const auto& [image, magic_at] : magic_images) {
            SCOPED_TRACE(magic_at);
            auto direct = image_for(*image, c.chip, ImageFormatKind::DirectBoot, bootloaders);
            // Chips without a direct-boot offset refuse both images with UnsupportedImageFormat,
            // wherever the magic lies.
            if (!c.direct_boot_magic_offset) {
                ASSERT_FALSE(direct);
                EXPECT_TRUE(std::holds_alternative<Error::UnsupportedImageFormat>(direct.error().kind));
            } else if (magic_at == *c.direct_boot_magic_offset) {
                ASSERT_TRUE(direct) << debug_text(direct.error());
                const auto one = (*direct)->flash_segments();
                ASSERT_EQ(one.size(), 1u);
                EXPECT_EQ(one[0].addr, 0x0u);
                // The accepted image is flashed whole as one 0x408-byte segment.
                EXPECT_EQ(one[0].data.view().size(), 0x408u);
            } else {
                ASSERT_FALSE(direct);
                // A magic at the wrong offset is refused as InvalidDirectBootBinary, not as an
                // unsupported format.
                EXPECT_TRUE(std::holds_alternative<Error::InvalidDirectBootBinary>(direct.error().kind));
            }
        }
    }
}

}  // namespace
