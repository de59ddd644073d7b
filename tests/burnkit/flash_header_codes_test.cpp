/*
 * Checks the tables that turn flash frequencies and sizes into image-header codes, chip by chip,
 * and the lookup of built-in second-stage bootloaders. Each frequency row gives one expected code
 * per chip, or NONE where the encoder must fail with an error carrying both the chip and the
 * frequency. Each size row pins the byte count, the code for encode_flash_size and the separate
 * ESP8266 header code. The bootloader test fills one table slot and expects the lookup to hand
 * back those same bytes, and to give a readable error for an empty slot.
 */
#include "burnkit/image_format/flash_header_codes.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "burnkit/image_format/builtin_bootloaders.h"

namespace {

using namespace burnkit;

// Marks a chip and value pair that the encoder must reject; it is negative, so it cannot equal any
// code in these tables.
constexpr int NONE = -1;

// The codes array is read with the chip's numeric value as index, so its columns must follow the
// order of the Chip values.
struct FrequencyCase {
    FlashFrequency frequency;
    // ESP32, ESP32-C2, ESP32-C3, ESP32-S2, ESP32-S3, ESP8266
    std::array<int, 6> codes;
};

// The ESP32-C2 column uses its own set (15, 20, 30 and 60 MHz as 0x2, 0x1, 0x0 and 0xF); every
// other column accepts 20, 26, 40 and 80 MHz, for example 26 MHz as 0x1.
constexpr std::array<FrequencyCase, 11> FREQUENCY_CASES{{
    {FlashFrequency::Flash12M, {NONE, NONE, NONE, NONE, NONE, NONE}},
    {FlashFrequency::Flash15M, {NONE, 0x2, NONE, NONE, NONE, NONE}},
    {FlashFrequency::Flash16M, {NONE, NONE, NONE, NONE, NONE, NONE}},
    {FlashFrequency::Flash20M, {0x2, 0x1, 0x2, 0x2, 0x2, 0x2}},
    {FlashFrequency::Flash24M, {NONE, NONE, NONE, NONE, NONE, NONE}},
    {FlashFrequency::Flash26M, {0x1, NONE, 0x1, 0x1, 0x1, 0x1}},
    {FlashFrequency::Flash30M, {NONE, 0x0, NONE, NONE, NONE, NONE}},
    {FlashFrequency::Flash40M, {0x0, NONE, 0x0, 0x0, 0x0, 0x0}},
    {FlashFrequency::Flash48M, {NONE, NONE, NONE, NONE, NONE, NONE}},
    {FlashFrequency::Flash60M, {NONE, 0xF, NONE, NONE, NONE, NONE}},
    {FlashFrequency::Flash80M, {0xF, NONE, 0xF, 0xF, 0xF, 0xF}},
}};

TEST(FlashHeaderCodes, FrequencyCodesPerChip) {
    for (const FrequencyCase& c : FREQUENCY_CASES) {
        for (Chip chip : ALL_CHIPS) {
            // at() throws for a chip whose value is 6 or more, so a chip added without a column
            // fails the test instead of reading past the row.
            const int expected = c.codes.at(static_cast<std::size_t>(chip));
            auto code = encode_flash_frequency(chip, c.frequency);
            const auto label = debug_name(c.frequency);
            if (expected == NONE) {
                ASSERT_FALSE(code) << label << " " << display_name(chip);
                // A failure of some other kind would give a null pointer here and stop the check.
                const auto* error = std::get_if<Error::UnsupportedFlashFrequency>(&code.error().kind);
                ASSERT_NE(error, nullptr);
                EXPECT_EQ(error->chip, chip);
                EXPECT_EQ(error->frequency, c.frequency);
            } else {
                ASSERT_TRUE(code) << label << " " << display_name(chip);
                EXPECT_EQ(*code, expected) << label << " " << display_name(chip);
            }
        }
    }
}

// esp_idf_code is what encode_flash_size must return and esp8266_code what
// encode_esp8266_flash_size must return; NONE means that encoder must fail.
struct SizeCase {
    FlashSize size;
    uint32_t bytes;
    int esp_idf_code;
    int esp8266_code;
};

// For example 4 MB is 0x400000 bytes, code 0x20 for encode_flash_size and 0x40 for the ESP8266
// header; 256 KB and 512 KB only exist for the ESP8266, and 32 MB and above only for the other
// header.
constexpr std::array<SizeCase, 10> SIZE_CASES{{
    {FlashSize::Flash256Kb, 0x40000, NONE, 0x10},
    {FlashSize::Flash512Kb, 0x80000, NONE, 0x00},
    {FlashSize::Flash1Mb, 0x100000, 0x00, 0x20},
    {FlashSize::Flash2Mb, 0x200000, 0x10, 0x30},
    {FlashSize::Flash4Mb, 0x400000, 0x20, 0x40},
    {FlashSize::Flash8Mb, 0x800000, 0x30, 0x80},
    {FlashSize::Flash16Mb, 0x1000000, 0x40, 0x90},
    {FlashSize::Flash32Mb, 0x2000000, 0x50, NONE},
    {FlashSize::Flash64Mb, 0x4000000, 0x60, NONE},
    {FlashSize::Flash128Mb, 0x8000000, 0x70, NONE},
}};

// On rejection the error must be UnsupportedFlash whose inner id equals the FlashSize's numeric
// value.
void expect_size_code(Result<uint8_t> code, int expected, FlashSize size) {
    if (expected == NONE) {
        ASSERT_FALSE(code) << display_name(size);
        const auto* error = std::get_if<Error::UnsupportedFlash>(&code.error().kind);
        ASSERT_NE(error, nullptr) << display_name(size);
        EXPECT_EQ(error->error.id, static_cast<uint8_t>(size));
    } else {
        ASSERT_TRUE(code) << display_name(size);
        EXPECT_EQ(*code, expected) << display_name(size);
    }
}

TEST(FlashHeaderCodes, SizeBytesAndCodesForBothHeaders) {
    for (const SizeCase& c : SIZE_CASES) {
        EXPECT_EQ(flash_size_bytes(c.size), c.bytes) << display_name(c.size);
        expect_size_code(encode_flash_size(c.size), c.esp_idf_code, c.size);
        expect_size_code(encode_esp8266_flash_size(c.size), c.esp8266_code, c.size);
    }
}

// The lookup must return a view onto the table's own array (the same data pointer), and an empty
// slot must give an error that names the chip.
TEST(BuiltinBootloader, FromATableOrAClearErrorNamingTheChip) {
    const std::array<uint8_t, 8> image{0xE9, 0x03, 0x02, 0x2F, 0x00, 0x00, 0x38, 0x40};
    BootloaderTable table{};
    table[static_cast<std::size_t>(Chip::Esp32c3)] = image;

    auto found = builtin_bootloader(Chip::Esp32c3, table);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->data(), image.data());
    EXPECT_EQ(found->size(), image.size());

    auto missing = builtin_bootloader(Chip::Esp32s3, table);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display_text(), "This build carries no second-stage bootloader for the ESP32-S3");
    // Called without a table argument, the lookup must also fail for the ESP8266.
    EXPECT_FALSE(builtin_bootloader(Chip::Esp8266));
}

}  // namespace
