/*
 * Defines the per-chip facts the flasher consults, one ChipFacts row per Chip in the enum's order,
 * because chip_facts indexes the table by the enum's numeric value. Rows share the constant arrays
 * above through spans; those arrays have static storage, so spans in a returned row stay valid for
 * the whole run. Variant fields choose how revision, features and MAC are found: register-address
 * alternatives mean reads through the loader, while FixedFeatures and NoRevision mean nothing to
 * read.
 */
#include "burnkit/chips/chip_facts.h"

namespace burnkit {

namespace {

// One value serves as both the ESP32's revision source and its feature source.
constexpr Esp32EfuseWords ESP32_EFUSE{
    .word3 = 0x3FF5A00C, .word4 = 0x3FF5A010, .word5 = 0x3FF5A014, .word6 = 0x3FF5A018, .apb_date = 0x3FF6607C};
// The revision is (word at 0x60008850 >> 18) & 7, shared by the C2 and C3.
constexpr RevisionField ESP32C_REVISION{.address = 0x60008850, .shift = 18, .mask = 7};

// WiFi only: used by the C2, C3 and ESP8266 rows.
constexpr std::array<std::string_view, 1> WIFI{"WiFi"};
// Used only by the S3 row.
constexpr std::array<std::string_view, 2> WIFI_BLE{"WiFi", "BLE"};

// Positional fields are base, user, user1, user2, data0 and read_length; at() adds an offset to
// base. Only the ESP8266 has a user1 register, and only it lacks read_length.
constexpr SpiRegisters ESP32_SPI{0x3FF42000, 0x1C, std::nullopt, 0x24, 0x80, 0x2C};
constexpr SpiRegisters ESP32S2_SPI{0x3F402000, 0x18, std::nullopt, 0x20, 0x58, 0x28};
// Shared by the C2, C3 and S3.
constexpr SpiRegisters LATER_SPI{0x60002000, 0x18, std::nullopt, 0x20, 0x58, 0x28};
constexpr SpiRegisters ESP8266_SPI{0x60000200, 0x1C, 0x20, 0x24, 0x40, std::nullopt};

// The sizes every row uses: 1 KiB flash blocks and 6 KiB RAM blocks.
constexpr BlockSizes BLOCK_SIZES{.flash = 0x400, .ram = 0x1800};
// Only the S2 has this; over USB-OTG both block sizes become 2 KiB, twice the usual flash block
// but a third of the RAM block.
constexpr UsbOtg ESP32S2_USB_OTG{
    .uart_device_register = 0x3FFFFD14, .usb_otg_device = 2, .block_sizes = {.flash = 0x800, .ram = 0x800}};

// The ESP32, S2 and ESP8266 accept only the bootloader format.
constexpr std::array<ImageFormatKind, 1> BOOTLOADER_ONLY{ImageFormatKind::Bootloader};
// Only the C2, C3 and S3 take direct boot; the table gives the C3 a minimum revision of 3 and the
// S3 a magic offset of 0x400, the others 0.
constexpr std::array<ImageFormatKind, 2> WITH_DIRECT_BOOT{ImageFormatKind::Bootloader, ImageFormatKind::DirectBoot};

// Maps each flash frequency to its 4-bit header code; the C2 below names a different set of
// frequencies with codes of its own.
constexpr std::array<FrequencyCode, 4> FREQUENCY_CODES{{{FlashFrequency::Flash20M, 0x2},
                                                        {FlashFrequency::Flash26M, 0x1},
                                                        {FlashFrequency::Flash40M, 0x0},
                                                        {FlashFrequency::Flash80M, 0xF}}};
constexpr std::array<FrequencyCode, 4> ESP32C2_FREQUENCY_CODES{{{FlashFrequency::Flash20M, 0x1},
                                                                {FlashFrequency::Flash15M, 0x2},
                                                                {FlashFrequency::Flash30M, 0x0},
                                                                {FlashFrequency::Flash60M, 0xF}}};

// Every ESP32-class chip shares the layout below the application.
constexpr ImageParams esp32_class_params(uint32_t boot_addr, uint32_t app_size, uint16_t chip_id) {
    // The fixed partitions tile the flash without gaps: the table at 0x8000, NVS from 0x9000 for
    // 0x6000 bytes to 0xF000, PHY init data there for 0x1000 bytes to 0x10000, where the
    // application starts. boot_addr is 0x1000 on the ESP32 and S2 and 0 on the others.
    return {.boot_addr = boot_addr,
            .partition_table_addr = 0x8000,
            .nvs_addr = 0x9000,
            .nvs_size = 0x6000,
            .phy_init_data_addr = 0xF000,
            .phy_init_data_size = 0x1000,
            .app_addr = 0x10000,
            .app_size = app_size,
            .chip_id = chip_id};
}

// Code range first, then constants.
constexpr std::array<AddressRange, 2> ESP32_MAPPED{{{0x400D0000, 0x40400000}, {0x3F400000, 0x3F800000}}};
// The C2 maps 4 MiB each of code and constants, the C3 below 8 MiB, at the same start addresses.
constexpr std::array<AddressRange, 2> ESP32C2_MAPPED{{{0x42000000, 0x42400000}, {0x3C000000, 0x3C400000}}};
constexpr std::array<AddressRange, 2> ESP32C3_MAPPED{{{0x42000000, 0x42800000}, {0x3C000000, 0x3C800000}}};
// The data range ends below 0x3F400000.
constexpr std::array<AddressRange, 2> ESP32S2_MAPPED{{{0x40080000, 0x40B80000}, {0x3F000000, 0x3F3F0000}}};
// The S3 maps 32 MiB for code and 32 MiB for constants.
constexpr std::array<AddressRange, 2> ESP32S3_MAPPED{{{0x42000000, 0x44000000}, {0x3C000000, 0x3E000000}}};
// One range only, so the ESP8266's span has a single entry.
constexpr std::array<AddressRange, 1> ESP8266_MAPPED{{{0x40200000, 0x40300000}}};

// Indexed by Chip.
constexpr std::array<ChipFacts, ALL_CHIPS.size()> CHIP_FACTS{{
    {
        .debug_name = "Esp32",
        .display_name = "ESP32",
        .magic_words = {0x00F01D83, std::nullopt},
        .crystal = CrystalRule{.divider_register = 0x3FF40014, .threshold = 34'000'000},
        .revision = ESP32_EFUSE,
        .features = ESP32_EFUSE,
        .mac = EfuseMac{0x3FF5A004},
        .spi = ESP32_SPI,
        .flash_writes = FlashWrites::Compressed,
        .rom_takes_encryption_word = false,
        .changes_baud = true,
        .usb_serial_jtag_watchdog = std::nullopt,
        .block_sizes = BLOCK_SIZES,
        .usb_otg = std::nullopt,
        .image_formats = BOOTLOADER_ONLY,
        .direct_boot_min_revision = std::nullopt,
        .flash_mapped = ESP32_MAPPED,
        .direct_boot_magic_offset = std::nullopt,
        .image_params = esp32_class_params(0x1000, 0x3F0000, 0),
        .bootloader_header = {{0xE9, 0x04, 0x02, 0x20}},
        .frequency_codes = FREQUENCY_CODES,
    },
    {
        .debug_name = "Esp32c2",
        .display_name = "ESP32-C2",
        .magic_words = {0x6F51306F, 0x7C41A06F},
        .crystal = std::nullopt,
        .revision = ESP32C_REVISION,
        .features = FixedFeatures{WIFI},
        .mac = EfuseMac{0x60008814},
        .spi = LATER_SPI,
        .flash_writes = FlashWrites::Compressed,
        .rom_takes_encryption_word = true,
        .changes_baud = true,
        .usb_serial_jtag_watchdog = std::nullopt,
        .block_sizes = BLOCK_SIZES,
        .usb_otg = std::nullopt,
        .image_formats = WITH_DIRECT_BOOT,
        .direct_boot_min_revision = std::nullopt,
        .flash_mapped = ESP32C2_MAPPED,
        .direct_boot_magic_offset = 0,
        .image_params = esp32_class_params(0x0, 0x1F0000, 12),
        .bootloader_header = {{0xE9, 0x03, 0x02, 0x1F}},
        .frequency_codes = ESP32C2_FREQUENCY_CODES,
    },
    {
        .debug_name = "Esp32c3",
        .display_name = "ESP32-C3",
        .magic_words = {0x1B31506F, 0x6921506F},
        .crystal = std::nullopt,
        .revision = ESP32C_REVISION,
        .features = FixedFeatures{WIFI},
        .mac = EfuseMac{0x60008844},
        .spi = LATER_SPI,
        .flash_writes = FlashWrites::Compressed,
        .rom_takes_encryption_word = true,
        .changes_baud = true,
        .usb_serial_jtag_watchdog = WatchdogRegisters{.protect = 0x600080A8, .config = 0x60008090},
        .block_sizes = BLOCK_SIZES,
        .usb_otg = std::nullopt,
        .image_formats = WITH_DIRECT_BOOT,
        .direct_boot_min_revision = 3,
        .flash_mapped = ESP32C3_MAPPED,
        .direct_boot_magic_offset = 0,
        .image_params = esp32_class_params(0x0, 0x3F0000, 5),
        .bootloader_header = {{0xE9, 0x03, 0x02, 0x2F}},
        .frequency_codes = FREQUENCY_CODES,
    },
    {
        .debug_name = "Esp32s2",
        .display_name = "ESP32-S2",
        .magic_words = {0x000007C6, std::nullopt},
        .crystal = std::nullopt,
        .revision = NoRevision{},
        .features = Esp32s2EfuseWords{.flash_psram = 0x3F41A050, .calibration = 0x3F41A06C},
        .mac = EfuseMac{0x3F41A044},
        .spi = ESP32S2_SPI,
        .flash_writes = FlashWrites::Compressed,
        .rom_takes_encryption_word = true,
        .changes_baud = true,
        .usb_serial_jtag_watchdog = std::nullopt,
        .block_sizes = BLOCK_SIZES,
        .usb_otg = ESP32S2_USB_OTG,
        .image_formats = BOOTLOADER_ONLY,
        .direct_boot_min_revision = std::nullopt,
        .flash_mapped = ESP32S2_MAPPED,
        .direct_boot_magic_offset = std::nullopt,
        .image_params = esp32_class_params(0x1000, 0x100000, 2),
        .bootloader_header = {{0xE9, 0x03, 0x02, 0x1F}},
        .frequency_codes = FREQUENCY_CODES,
    },
    {
        .debug_name = "Esp32s3",
        .display_name = "ESP32-S3",
        .magic_words = {0x00000009, std::nullopt},
        .crystal = std::nullopt,
        .revision = NoRevision{},
        .features = FixedFeatures{WIFI_BLE},
        .mac = EfuseMac{0x60007044},
        .spi = LATER_SPI,
        .flash_writes = FlashWrites::Compressed,
        .rom_takes_encryption_word = true,
        .changes_baud = true,
        .usb_serial_jtag_watchdog = WatchdogRegisters{.protect = 0x600080B0, .config = 0x60008098},
        .block_sizes = BLOCK_SIZES,
        .usb_otg = std::nullopt,
        .image_formats = WITH_DIRECT_BOOT,
        .direct_boot_min_revision = std::nullopt,
        .flash_mapped = ESP32S3_MAPPED,
        .direct_boot_magic_offset = 0x400,
        .image_params = esp32_class_params(0x0, 0x100000, 9),
        .bootloader_header = {{0xE9, 0x03, 0x02, 0x1F}},
        .frequency_codes = FREQUENCY_CODES,
    },
    {
        .debug_name = "Esp8266",
        .display_name = "ESP8266",
        .magic_words = {0xFFF0C101, std::nullopt},
        .crystal = CrystalRule{.divider_register = 0x60000014, .threshold = 68'000'000},
        .revision = NoRevision{},
        .features = FixedFeatures{WIFI},
        .mac = Esp8266Mac{{0x3FF00050, 0x3FF00054, 0x3FF0005C}},
        .spi = ESP8266_SPI,
        .flash_writes = FlashWrites::Plain,
        .rom_takes_encryption_word = false,
        .changes_baud = false,
        .usb_serial_jtag_watchdog = std::nullopt,
        .block_sizes = BLOCK_SIZES,
        .usb_otg = std::nullopt,
        .image_formats = BOOTLOADER_ONLY,
        .direct_boot_min_revision = std::nullopt,
        .flash_mapped = ESP8266_MAPPED,
        .direct_boot_magic_offset = std::nullopt,
        .image_params = std::nullopt,
        .bootloader_header = std::nullopt,
        .frequency_codes = FREQUENCY_CODES,
    },
}};

}  // namespace

// at() checks the index, so a Chip value past the table's end throws std::out_of_range instead of
// reading past the array; the reference returned points at static data.
const ChipFacts& chip_facts(Chip chip) { return CHIP_FACTS.at(static_cast<std::size_t>(chip)); }

}  // namespace burnkit
