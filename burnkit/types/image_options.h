#pragma once

#include <cstdint>
#include <string_view>

#include <fmt/format.h>

namespace burnkit {

// SPI flash mode of an image.
enum class FlashMode : uint8_t { Qio = 0, Qout = 1, Dio = 2, Dout = 3 };

// SPI flash frequency of an image.
enum class FlashFrequency : uint8_t {
    Flash12M = 0,
    Flash15M = 1,
    Flash16M = 2,
    Flash20M = 3,
    Flash24M = 4,
    Flash26M = 5,
    Flash30M = 6,
    Flash40M = 7,
    Flash48M = 8,
    Flash60M = 9,
    Flash80M = 10,
};

// The kind of image built for an application.
enum class ImageFormatKind : uint8_t { Bootloader = 0, DirectBoot = 1 };

// "QIO", "QOUT", "DIO", "DOUT": display text and debug form alike.
std::string_view display_name(FlashMode mode);
std::string_view debug_name(FlashMode mode);
// "Flash40M" / "40M"
std::string_view debug_name(FlashFrequency frequency);
std::string_view display_name(FlashFrequency frequency);
// "DirectBoot" / "direct-boot"
std::string_view debug_name(ImageFormatKind kind);
std::string_view display_name(ImageFormatKind kind);

}  // namespace burnkit

// Display forms, padded like any text.
template <class T>
    requires std::is_same_v<T, burnkit::FlashMode> || std::is_same_v<T, burnkit::FlashFrequency> ||
             std::is_same_v<T, burnkit::ImageFormatKind>
struct fmt::formatter<T> : fmt::formatter<std::string_view> {
    auto format(T value, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(burnkit::display_name(value), ctx);
    }
};
