#include "burnkit/chips/chip.h"

namespace burnkit {

namespace {

struct ChipNames {
    std::string_view debug;
    std::string_view display;
};

constexpr std::array<ChipNames, 6> NAMES = {{
    {"Esp32", "ESP32"},
    {"Esp32c2", "ESP32-C2"},
    {"Esp32c3", "ESP32-C3"},
    {"Esp32s2", "ESP32-S2"},
    {"Esp32s3", "ESP32-S3"},
    {"Esp8266", "ESP8266"},
}};

}  // namespace

std::string_view debug_name(Chip chip) { return NAMES.at(static_cast<std::size_t>(chip)).debug; }
std::string_view display_name(Chip chip) { return NAMES.at(static_cast<std::size_t>(chip)).display; }

}  // namespace burnkit
