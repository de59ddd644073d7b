/*
 * Gives partition types and subtypes their raw byte, their partition-table text name and a debug
 * form, and parses names and bytes back. Data subtypes come from one table that drives naming,
 * parsing and the supported-subtype list alike; app subtypes are factory, test or one of sixteen
 * OTA slots whose names are indexed by value minus 0x10. Custom values have no name and print as
 * their byte.
 */
#include "burnkit/types/partition_types.h"

#include <array>

#include <fmt/format.h>

#include "common/overload.h"

namespace burnkit {

namespace {

struct DataName {
    DataType type;
    std::string_view text;
    std::string_view debug;
};

// Order here is the order supported_sub_types lists data subtypes in, and each text must be unique
// for data_type_from_name to be unambiguous.
constexpr std::array<DataName, 10> DATA_NAMES = {{
    {DataType::Ota, "ota", "Ota"},
    {DataType::Phy, "phy", "Phy"},
    {DataType::Nvs, "nvs", "Nvs"},
    {DataType::CoreDump, "coredump", "CoreDump"},
    {DataType::NvsKeys, "nvskeys", "NvsKeys"},
    {DataType::EFuse, "efuse", "EFuse"},
    {DataType::Undefined, "undefined", "Undefined"},
    {DataType::EspHttpd, "esphttpd", "EspHttpd"},
    {DataType::Fat, "fat", "Fat"},
    {DataType::Spiffs, "spiffs", "Spiffs"},
}};

constexpr std::array<std::string_view, 16> OTA_TEXT = {
    "ota_0", "ota_1", "ota_2",  "ota_3",  "ota_4",  "ota_5",  "ota_6",  "ota_7",
    "ota_8", "ota_9", "ota_10", "ota_11", "ota_12", "ota_13", "ota_14", "ota_15"};
constexpr std::array<std::string_view, 16> OTA_DEBUG = {
    "Ota0", "Ota1", "Ota2",  "Ota3",  "Ota4",  "Ota5",  "Ota6",  "Ota7",
    "Ota8", "Ota9", "Ota10", "Ota11", "Ota12", "Ota13", "Ota14", "Ota15"};

// A DataType with no row falls back to the first row, so it is named ota.
const DataName& data_name(DataType type) {
    for (const DataName& entry : DATA_NAMES) {
        if (entry.type == type) return entry;
    }
    return DATA_NAMES.front();
}

// Value 0x13 gives slot 3, the index of "ota_3" and "Ota3"; the callers use at(), so a value
// outside 0x10 to 0x1f throws std::out_of_range.
std::size_t ota_slot(AppType type) { return static_cast<std::size_t>(type) - 0x10; }

// Two lowercase hex digits after 0x, so 5 prints as 0x05 and 200 as 0xc8.
std::string custom_display(Custom custom) { return fmt::format("0x{:02x}", custom.value); }

using common::Overload;

}  // namespace

uint8_t value_of(const PartitionType& type) {
    return std::visit(Overload{[](CoreType t) { return static_cast<uint8_t>(t); },
                               [](Custom c) { return c.value; }},
                      type);
}

uint8_t value_of(const SubType& sub_type) {
    return std::visit(Overload{[](AppType t) { return static_cast<uint8_t>(t); },
                               [](DataType t) { return static_cast<uint8_t>(t); },
                               [](Custom c) { return c.value; }},
                      sub_type);
}

std::string_view text_name(CoreType type) { return type == CoreType::App ? "app" : "data"; }

std::string_view text_name(AppType type) {
    if (type == AppType::Factory) return "factory";
    if (type == AppType::Test) return "test";
    return OTA_TEXT.at(ota_slot(type));
}

std::string_view text_name(DataType type) { return data_name(type).text; }

// Scans every byte app_type_from_value accepts and returns the first whose text name equals name;
// the comparison is exact, so "Factory" does not match "factory".
std::optional<AppType> app_type_from_name(std::string_view name) {
    for (int v = 0; v <= 0x20; ++v) {
        if (auto type = app_type_from_value(static_cast<uint8_t>(v)); type && text_name(*type) == name) return type;
    }
    return std::nullopt;
}

std::optional<DataType> data_type_from_name(std::string_view name) {
    for (const DataName& entry : DATA_NAMES) {
        if (entry.text == name) return entry.type;
    }
    return std::nullopt;
}

std::optional<DataType> data_type_from_value(uint8_t value) {
    for (const DataName& entry : DATA_NAMES) {
        if (static_cast<uint8_t>(entry.type) == value) return entry.type;
    }
    return std::nullopt;
}

std::optional<AppType> app_type_from_value(uint8_t value) {
    // Accepted bytes are 0x00, 0x20 and the sixteen from 0x10 to 0x1f; any other byte gives
    // nothing.
    if (value == 0x00 || value == 0x20 || (value >= 0x10 && value <= 0x1f)) return static_cast<AppType>(value);
    return std::nullopt;
}

std::string display_text(const PartitionType& type) {
    return std::visit(Overload{[](CoreType t) { return std::string(text_name(t)); },
                               [](Custom c) { return custom_display(c); }},
                      type);
}

std::string display_text(const SubType& sub_type) {
    return std::visit(Overload{[](AppType t) { return std::string(text_name(t)); },
                               [](DataType t) { return std::string(text_name(t)); },
                               [](Custom c) { return custom_display(c); }},
                      sub_type);
}

std::string_view debug_name(CoreType type) { return type == CoreType::App ? "App" : "Data"; }

std::string_view debug_name(AppType type) {
    if (type == AppType::Factory) return "Factory";
    if (type == AppType::Test) return "Test";
    return OTA_DEBUG.at(ota_slot(type));
}

std::string_view debug_name(DataType type) { return data_name(type).debug; }

// In both debug forms a custom byte prints in decimal, so 0x40 shows as Custom(64) while
// display_text gives 0x40.
std::string debug_text(const PartitionType& type) {
    return std::visit(Overload{[](CoreType t) { return fmt::format("CoreType({})", debug_name(t)); },
                               [](Custom c) { return fmt::format("Custom({})", c.value); }},
                      type);
}

std::string debug_text(const SubType& sub_type) {
    return std::visit(Overload{[](AppType t) { return fmt::format("App({})", debug_name(t)); },
                               [](DataType t) { return fmt::format("Data({})", debug_name(t)); },
                               [](Custom c) { return fmt::format("Custom({})", c.value); }},
                      sub_type);
}

// Any core type other than App gets the data list.
std::string supported_sub_types(CoreType type) {
    if (type == CoreType::App) return "'factory', 'ota_0' through 'ota_15', and 'test'";
    std::string list;
    for (std::size_t i = 0; i < DATA_NAMES.size(); ++i) {
        // With ten rows the last separator, at i 9, is ", and ", giving 'ota', 'phy', ... , and
        // 'spiffs'.
        if (i > 0) list += i + 1 == DATA_NAMES.size() ? ", and " : ", ";
        list += fmt::format("'{}'", DATA_NAMES[i].text);
    }
    return list;
}

}  // namespace burnkit
