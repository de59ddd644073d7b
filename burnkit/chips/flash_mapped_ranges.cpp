#include "burnkit/chips/flash_mapped_ranges.h"

#include <array>

namespace burnkit {

namespace {

struct ChipRanges {
    std::array<AddressRange, 2> ranges;
    std::size_t count;
};

// Indexed by Chip; code range first, then constants.
constexpr std::array<ChipRanges, ALL_CHIPS.size()> RANGES = {{
    {{{{0x400D0000, 0x40400000}, {0x3F400000, 0x3F800000}}}, 2},  // ESP32
    {{{{0x42000000, 0x42400000}, {0x3C000000, 0x3C400000}}}, 2},  // ESP32-C2
    {{{{0x42000000, 0x42800000}, {0x3C000000, 0x3C800000}}}, 2},  // ESP32-C3
    {{{{0x40080000, 0x40B80000}, {0x3F000000, 0x3F3F0000}}}, 2},  // ESP32-S2: data ends at 0x3F3F0000
    {{{{0x42000000, 0x44000000}, {0x3C000000, 0x3E000000}}}, 2},  // ESP32-S3
    {{{{0x40200000, 0x40300000}, {}}}, 1},                         // ESP8266
}};

}  // namespace

std::span<const AddressRange> flash_mapped_ranges(Chip chip) {
    const ChipRanges& entry = RANGES.at(static_cast<std::size_t>(chip));
    return std::span(entry.ranges).first(entry.count);
}

}  // namespace burnkit
