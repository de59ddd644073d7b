#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace burnkit {

// The two standard partition types.
enum class CoreType : uint8_t { App = 0x00, Data = 0x01 };

// A type or subtype value outside the known sets.
struct Custom {
    uint8_t value;
    auto operator<=>(const Custom&) const = default;
};

// Application subtypes: factory, ota_0 .. ota_15 (0x10 + slot), test.
enum class AppType : uint8_t {
    Factory = 0x00,
    Ota0 = 0x10, Ota1, Ota2, Ota3, Ota4, Ota5, Ota6, Ota7,
    Ota8, Ota9, Ota10, Ota11, Ota12, Ota13, Ota14, Ota15,
    Test = 0x20,
};

// Data subtypes, in value order.
enum class DataType : uint8_t {
    Ota = 0x00,
    Phy = 0x01,
    Nvs = 0x02,
    CoreDump = 0x03,
    NvsKeys = 0x04,
    EFuse = 0x05,
    Undefined = 0x06,
    EspHttpd = 0x80,
    Fat = 0x81,
    Spiffs = 0x82,
};

// A partition's type: a core type or a custom byte.
using PartitionType = std::variant<CoreType, Custom>;
// A partition's subtype.
using SubType = std::variant<AppType, DataType, Custom>;

// The numeric values as stored in a table.
uint8_t value_of(const PartitionType& type);
uint8_t value_of(const SubType& sub_type);

// Text names as written in CSV: "app", "ota_3", "coredump", ...
std::string_view text_name(CoreType type);
std::string_view text_name(AppType type);
std::string_view text_name(DataType type);

// The known subtype of that name, if any (names are case-sensitive).
std::optional<AppType> app_type_from_name(std::string_view name);
std::optional<DataType> data_type_from_name(std::string_view name);
// The known data subtype of that value, if any.
std::optional<DataType> data_type_from_value(uint8_t value);
// The known app subtype of that value, if any.
std::optional<AppType> app_type_from_value(uint8_t value);

// Display texts: "app", "data" or "0x05"; subtype text names or "0xc8".
std::string display_text(const PartitionType& type);
std::string display_text(const SubType& sub_type);

// Debug forms: "CoreType(App)", "Custom(64)", "Data(Nvs)", "Custom(200)".
std::string_view debug_name(CoreType type);
std::string_view debug_name(AppType type);
std::string_view debug_name(DataType type);
std::string debug_text(const PartitionType& type);
std::string debug_text(const SubType& sub_type);

// The subtypes a core type supports, as help texts quote them.
std::string supported_sub_types(CoreType type);

}  // namespace burnkit
