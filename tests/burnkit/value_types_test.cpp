/*
 * Checks the text forms of the value types with exact string comparisons. debug_name and
 * debug_text give the enumerator or variant spelling. fmt formatting and display_text give the
 * user-facing spelling. The partition helpers convert between sub-type names, numeric values and
 * sub-types, and list the accepted names. Renaming an enumerator or changing a display spelling
 * makes one of these comparisons fail.
 */
#include <gtest/gtest.h>

#include "burnkit/chips/chip.h"
#include "burnkit/protocol/command_type.h"
#include "burnkit/types/image_options.h"
#include "burnkit/types/partition_types.h"

namespace {

using namespace burnkit;

TEST(ChipNames, DebugBareDisplayPadded) {
    EXPECT_EQ(debug_name(Chip::Esp32c3), "Esp32c3");
    EXPECT_EQ(fmt::format("{}", Chip::Esp32c3), "ESP32-C3");
    // The display form honours fmt width and alignment: "ESP32-C3" is 8 characters, so a
    // left-aligned width of 10 pads it with two spaces before the bar.
    EXPECT_EQ(fmt::format("{:<10}|", Chip::Esp32c3), "ESP32-C3  |");
    // "ESP8266" is 7 characters, so right alignment in a width of 9 adds two leading spaces.
    EXPECT_EQ(fmt::format("{:>9}", Chip::Esp8266), "  ESP8266");
    EXPECT_EQ(fmt::format("{}", Chip::Esp32s2), "ESP32-S2");
}

TEST(CommandTypeNames, OpcodesAndNames) {
    // Each opcode byte is cast to CommandType and checked in both forms, which match for these
    // commands; the byte 0x00 is expected to read as Unknown.
    const std::pair<uint8_t, std::string_view> cases[] = {
        {0x0D, "SpiAttach"}, {0x9F, "FlashDetect"}, {0xD1, "EraseRegion"}, {0x11, "FlashDeflateData"}, {0x00, "Unknown"}};
    for (const auto& [value, name] : cases) {
        EXPECT_EQ(debug_name(static_cast<CommandType>(value)), name);
        EXPECT_EQ(fmt::format("{}", static_cast<CommandType>(value)), name);
    }
}

TEST(ImageOptionNames, DebugAndDisplay) {
    EXPECT_EQ(debug_name(FlashFrequency::Flash26M), "Flash26M");
    EXPECT_EQ(fmt::format("{}", FlashFrequency::Flash26M), "26M");
    EXPECT_EQ(fmt::format("{}", FlashFrequency::Flash80M), "80M");
    EXPECT_EQ(fmt::format("{}", FlashMode::Qout), "QOUT");
    EXPECT_EQ(debug_name(ImageFormatKind::DirectBoot), "DirectBoot");
    EXPECT_EQ(fmt::format("{}", ImageFormatKind::DirectBoot), "direct-boot");
}

TEST(PartitionTypeTexts, DisplayAndDebug) {
    struct Case {
        SubType sub_type;
        std::string display;
        std::string debug;
    };
    // Custom sub-types display as a two-digit lowercase hex byte (200 shows as 0xc8) but debug as
    // the decimal value in Custom(...). Known sub-types display their table name and debug as
    // App(...) or Data(...).
    const Case cases[] = {
        {Custom{200}, "0xc8", "Custom(200)"},
        {AppType::Ota15, "ota_15", "App(Ota15)"},
        {AppType::Factory, "factory", "App(Factory)"},
        {DataType::EFuse, "efuse", "Data(EFuse)"},
        {DataType::Spiffs, "spiffs", "Data(Spiffs)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(display_text(c.sub_type), c.display);
        EXPECT_EQ(debug_text(c.sub_type), c.debug);
    }
    // The hex form is padded to two digits: 5 shows as 0x05 and 64 as 0x40.
    EXPECT_EQ(display_text(PartitionType{Custom{5}}), "0x05");
    EXPECT_EQ(display_text(PartitionType{Custom{64}}), "0x40");
    EXPECT_EQ(display_text(PartitionType{CoreType::Data}), "data");
    EXPECT_EQ(debug_text(PartitionType{CoreType::App}), "CoreType(App)");
    EXPECT_EQ(debug_text(PartitionType{Custom{64}}), "Custom(64)");
    // value_of gives the sub-type's numeric byte; the test pins Ota3 to 0x13 and EspHttpd to 0x80.
    EXPECT_EQ(value_of(SubType{AppType::Ota3}), 0x13);
    EXPECT_EQ(value_of(SubType{DataType::EspHttpd}), 0x80);
}

TEST(PartitionTypeTexts, NamesRoundTripAndAreCaseSensitive) {
    // Name lookup is exact and case-sensitive: OTA_7 fails, and so does ota_16, which lies past
    // the last slot ota_15.
    EXPECT_EQ(app_type_from_name("ota_7"), AppType::Ota7);
    EXPECT_EQ(app_type_from_name("test"), AppType::Test);
    EXPECT_EQ(app_type_from_name("OTA_7"), std::nullopt);
    EXPECT_EQ(app_type_from_name("ota_16"), std::nullopt);
    EXPECT_EQ(data_type_from_name("coredump"), DataType::CoreDump);
    EXPECT_EQ(data_type_from_name("Nvs"), std::nullopt);
    // Lookups by value return nullopt for bytes that name no sub-type, here 0x07 and 0x21.
    EXPECT_EQ(data_type_from_value(0x07), std::nullopt);
    EXPECT_EQ(app_type_from_value(0x21), std::nullopt);
}

TEST(PartitionTypeTexts, SupportedSubTypeLists) {
    // The list collapses the OTA slots into one range and joins the last item with "and".
    EXPECT_EQ(supported_sub_types(CoreType::App), "'factory', 'ota_0' through 'ota_15', and 'test'");
    EXPECT_EQ(supported_sub_types(CoreType::Data),
              "'ota', 'phy', 'nvs', 'coredump', 'nvskeys', 'efuse', 'undefined', 'esphttpd', 'fat', and 'spiffs'");
}

}  // namespace
