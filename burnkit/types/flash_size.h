#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <fmt/format.h>

namespace burnkit {

// Size of the SPI flash; the value is the size id the flash reports in its identification.
enum class FlashSize : uint8_t {
    Flash256Kb = 0x12,
    Flash512Kb = 0x13,
    Flash1Mb = 0x14,
    Flash2Mb = 0x15,
    Flash4Mb = 0x16,
    Flash8Mb = 0x17,
    Flash16Mb = 0x18,
    Flash32Mb = 0x19,
    Flash64Mb = 0x1A,
    Flash128Mb = 0x21,
};

// The size of a size id; ids of no size give nothing.
std::optional<FlashSize> flash_size_from_id(uint8_t id);
// "4MB"
std::string_view display_name(FlashSize size);
// The size in bytes.
uint32_t flash_size_bytes(FlashSize size);
// The size code in the high nibble of an ESP-IDF image header's byte 3; none below 1 MB.
std::optional<uint8_t> esp_idf_size_code(FlashSize size);
// The size code of an ESP8266 image header; none from 32 MB on.
std::optional<uint8_t> esp8266_size_code(FlashSize size);

}  // namespace burnkit

// Display form; honours width, fill and alignment like any text.
template <>
struct fmt::formatter<burnkit::FlashSize> : fmt::formatter<std::string_view> {
    auto format(burnkit::FlashSize size, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(burnkit::display_name(size), ctx);
    }
};
