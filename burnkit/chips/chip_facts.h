#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "burnkit/chips/chip.h"
#include "burnkit/types/image_options.h"

namespace burnkit {

// The words the loader shows at CHIP_DETECT_MAGIC_REG_ADDR: one or two per chip.
struct MagicWords {
    uint32_t first;
    std::optional<uint32_t> second;

    bool contains(uint32_t word) const { return word == first || second == word; }
};

// The UART clock divider tells the crystal: baud rate times divider reaches the threshold with 40 MHz.
struct CrystalRule {
    uint32_t divider_register;
    uint32_t threshold;
};

// ESP32: the eFuse words that tell features and revision, and the APB date register.
struct Esp32EfuseWords {
    uint32_t word3;
    uint32_t word4;
    uint32_t word5;
    uint32_t word6;
    uint32_t apb_date;
};

// ESP32-S2: the eFuse words that tell embedded flash and PSRAM, and the calibration.
struct Esp32s2EfuseWords {
    uint32_t flash_psram;
    uint32_t calibration;
};

// A chip without a silicon revision.
struct NoRevision {};

// The revision as a bit field of one register.
struct RevisionField {
    uint32_t address;
    unsigned shift;
    uint32_t mask;
};

// Where the silicon revision comes from.
using RevisionSource = std::variant<NoRevision, Esp32EfuseWords, RevisionField>;

// The same features on every chip of the type.
struct FixedFeatures {
    std::span<const std::string_view> features;
};

// Where the feature list comes from.
using FeatureSource = std::variant<FixedFeatures, Esp32EfuseWords, Esp32s2EfuseWords>;

// The MAC address in the eFuse word at `low` and the one after it.
struct EfuseMac {
    uint32_t low;
};

// ESP8266: three words with a layout of their own and the vendor prefix to choose.
struct Esp8266Mac {
    std::array<uint32_t, 3> words;
};

// Where the factory MAC address comes from.
using MacSource = std::variant<EfuseMac, Esp8266Mac>;

// The SPI flash controller's registers used to send the identification command.
struct SpiRegisters {
    uint32_t base;
    uint32_t user;
    std::optional<uint32_t> user1;
    uint32_t user2;
    uint32_t data0;
    std::optional<uint32_t> read_length;

    uint32_t at(uint32_t offset) const { return base + offset; }
};

// The RTC watchdog's registers: write protection and configuration.
struct WatchdogRegisters {
    uint32_t protect;
    uint32_t config;
};

// The block sizes of flash and RAM writes through the loader.
struct BlockSizes {
    uint32_t flash;
    uint32_t ram;
};

// A chip that can talk over its own USB-OTG port: the UART device register names the port in use,
// and over USB-OTG the loader takes smaller blocks.
struct UsbOtg {
    uint32_t uart_device_register;
    uint32_t usb_otg_device;
    BlockSizes block_sizes;
};

// How the ROM loader takes flash writes.
enum class FlashWrites : uint8_t {
    // zlib-compressed blocks after the SPI flash is attached
    Compressed,
    // plain blocks after a FlashBegin that enables the flash (ESP8266)
    Plain,
};

// A half-open address range [start, end).
struct AddressRange {
    uint32_t start = 0;
    uint32_t end = 0;

    bool contains(uint32_t addr) const { return start <= addr && addr < end; }
};

// The flash layout and chip id of an ESP-IDF application for an ESP32-class chip (flash offsets and
// byte counts); nvs, phy_init and app describe the default partition table.
struct ImageParams {
    uint32_t boot_addr;
    uint32_t partition_table_addr;
    uint32_t nvs_addr;
    uint32_t nvs_size;
    uint32_t phy_init_data_addr;
    uint32_t phy_init_data_size;
    uint32_t app_addr;
    // The factory partition's size when no flash size is known.
    uint32_t app_size;
    uint16_t chip_id;
};

// The 4-bit code of a flash frequency in an image header.
struct FrequencyCode {
    FlashFrequency frequency;
    uint8_t code;
};

// Everything the flasher knows about one chip type.
struct ChipFacts {
    std::string_view debug_name;
    std::string_view display_name;
    MagicWords magic_words;
    // Absent: the crystal is always 40 MHz.
    std::optional<CrystalRule> crystal;
    RevisionSource revision;
    FeatureSource features;
    MacSource mac;
    SpiRegisters spi;
    FlashWrites flash_writes;
    // The ROM loader's FlashDeflateBegin carries the encryption word.
    bool rom_takes_encryption_word;
    // The flasher raises the baud rate when asked.
    bool changes_baud;
    // Only chips that can talk over their own USB-Serial-JTAG port need the watchdog off: it would
    // reset the chip, and with it the port, in the middle of a write.
    std::optional<WatchdogRegisters> usb_serial_jtag_watchdog;
    BlockSizes block_sizes;
    std::optional<UsbOtg> usb_otg;
    // In the order help texts list them.
    std::span<const ImageFormatKind> image_formats;
    // Direct boot works from this silicon revision on.
    std::optional<uint32_t> direct_boot_min_revision;
    // Where the chip runs code or reads constants straight from flash: code first, then constants.
    std::span<const AddressRange> flash_mapped;
    // Where a direct-boot image must carry its magic; absent without direct boot.
    std::optional<uint32_t> direct_boot_magic_offset;
    // Absent: the chip's image holds neither bootloader nor partition table (ESP8266).
    std::optional<ImageParams> image_params;
    // Bytes 0 to 3 of the chip's built-in second-stage bootloader; fixed, because an application
    // image copies its mode and frequency from them. Absent with `image_params`.
    std::optional<std::array<uint8_t, 4>> bootloader_header;
    // The frequencies an image header can name for the chip.
    std::span<const FrequencyCode> frequency_codes;
};

// The row of the chip.
const ChipFacts& chip_facts(Chip chip);

}  // namespace burnkit
