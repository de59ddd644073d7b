/*
 * Names flash modes, frequencies and image formats by indexing fixed string tables with the enum
 * value, so each table's order must follow its enum's numbering.
 */
#include "burnkit/types/image_options.h"

#include <array>

namespace burnkit {

namespace {

constexpr std::array<std::string_view, 4> MODE_NAMES = {"QIO", "QOUT", "DIO", "DOUT"};

constexpr std::array<std::string_view, 11> FREQUENCY_DEBUG = {
    "Flash12M", "Flash15M", "Flash16M", "Flash20M", "Flash24M", "Flash26M",
    "Flash30M", "Flash40M", "Flash48M", "Flash60M", "Flash80M"};

// Debug and display tables are indexed alike, so both must list formats in the same order.
constexpr std::array<std::string_view, 2> FORMAT_DEBUG = {"Bootloader", "DirectBoot"};
constexpr std::array<std::string_view, 2> FORMAT_DISPLAY = {"bootloader", "direct-boot"};

template <class Table, class Enum>
std::string_view lookup(const Table& table, Enum value) {
    // at() throws std::out_of_range for a value cast past the table, such as a FlashMode of 4.
    return table.at(static_cast<std::size_t>(value));
}

}  // namespace

std::string_view display_name(FlashMode mode) { return lookup(MODE_NAMES, mode); }
std::string_view debug_name(FlashMode mode) { return lookup(MODE_NAMES, mode); }

std::string_view debug_name(FlashFrequency frequency) { return lookup(FREQUENCY_DEBUG, frequency); }
std::string_view display_name(FlashFrequency frequency) {
    // "Flash40M" -> "40M"
    return lookup(FREQUENCY_DEBUG, frequency).substr(5);
}

std::string_view debug_name(ImageFormatKind kind) { return lookup(FORMAT_DEBUG, kind); }
std::string_view display_name(ImageFormatKind kind) { return lookup(FORMAT_DISPLAY, kind); }

}  // namespace burnkit
