#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <fmt/format.h>

namespace burnkit {

// The chip types; the value indexes every per-chip table.
enum class Chip : uint8_t { Esp32 = 0, Esp32c2 = 1, Esp32c3 = 2, Esp32s2 = 3, Esp32s3 = 4, Esp8266 = 5 };

inline constexpr std::array<Chip, 6> ALL_CHIPS = {Chip::Esp32,   Chip::Esp32c2, Chip::Esp32c3,
                                                  Chip::Esp32s2, Chip::Esp32s3, Chip::Esp8266};

// "Esp32c3"
std::string_view debug_name(Chip chip);
// "ESP32-C3"
std::string_view display_name(Chip chip);

}  // namespace burnkit

// Display form; honours width, fill and alignment like any text.
template <>
struct fmt::formatter<burnkit::Chip> : fmt::formatter<std::string_view> {
    auto format(burnkit::Chip chip, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(burnkit::display_name(chip), ctx);
    }
};
