/*
 * Keeps one table row per flash size, holding its display name, byte count and the two
 * image-header size codes, and answers every lookup by a linear scan of that table.
 */
#include "burnkit/types/flash_size.h"

#include <algorithm>
#include <array>

#include "common/broken_assumption.h"

namespace burnkit {

namespace {

struct SizeFacts {
    FlashSize size;
    std::string_view display;
    uint32_t bytes;
    std::optional<uint8_t> esp_idf_code;
    // Not a shifted sequence: 512 KB is 0x00, 256 KB 0x10, and 8 MB jumps to 0x80.
    std::optional<uint8_t> esp8266_code;
};

// Rows must cover every FlashSize enumerator, since facts() treats a missing one as a broken
// assumption; codes are nullopt where that header format has no code for the size.
constexpr std::array<SizeFacts, 10> SIZES = {{
    {FlashSize::Flash256Kb, "256KB", 0x40000, std::nullopt, 0x10},
    {FlashSize::Flash512Kb, "512KB", 0x80000, std::nullopt, 0x00},
    {FlashSize::Flash1Mb, "1MB", 0x100000, 0x00, 0x20},
    {FlashSize::Flash2Mb, "2MB", 0x200000, 0x10, 0x30},
    {FlashSize::Flash4Mb, "4MB", 0x400000, 0x20, 0x40},
    {FlashSize::Flash8Mb, "8MB", 0x800000, 0x30, 0x80},
    {FlashSize::Flash16Mb, "16MB", 0x1000000, 0x40, 0x90},
    {FlashSize::Flash32Mb, "32MB", 0x2000000, 0x50, std::nullopt},
    {FlashSize::Flash64Mb, "64MB", 0x4000000, 0x60, std::nullopt},
    {FlashSize::Flash128Mb, "128MB", 0x8000000, 0x70, std::nullopt},
}};

const SizeFacts& facts(FlashSize size) {
    const auto* found = std::find_if(SIZES.begin(), SIZES.end(), [&](const SizeFacts& n) { return n.size == size; });
    common::assume(found != SIZES.end(), "a flash size holds an id of no size");
    return *found;
}

}  // namespace

// Matches the raw id against the enumerator values, so 0x16 gives Flash4Mb while 0x1B, between 64
// MB's 0x1A and 128 MB's 0x21, gives nothing.
std::optional<FlashSize> flash_size_from_id(uint8_t id) {
    for (const SizeFacts& entry : SIZES) {
        if (static_cast<uint8_t>(entry.size) == id) return entry.size;
    }
    return std::nullopt;
}

std::string_view display_name(FlashSize size) { return facts(size).display; }

uint32_t flash_size_bytes(FlashSize size) { return facts(size).bytes; }

std::optional<uint8_t> esp_idf_size_code(FlashSize size) { return facts(size).esp_idf_code; }

std::optional<uint8_t> esp8266_size_code(FlashSize size) { return facts(size).esp8266_code; }

}  // namespace burnkit
