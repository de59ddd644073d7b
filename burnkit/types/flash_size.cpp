#include "burnkit/types/flash_size.h"

#include <algorithm>
#include <array>

#include "common/broken_assumption.h"

namespace burnkit {

namespace {

struct SizeNames {
    FlashSize size;
    std::string_view display;
};

constexpr std::array<SizeNames, 10> SIZES = {{
    {FlashSize::Flash256Kb, "256KB"},
    {FlashSize::Flash512Kb, "512KB"},
    {FlashSize::Flash1Mb, "1MB"},
    {FlashSize::Flash2Mb, "2MB"},
    {FlashSize::Flash4Mb, "4MB"},
    {FlashSize::Flash8Mb, "8MB"},
    {FlashSize::Flash16Mb, "16MB"},
    {FlashSize::Flash32Mb, "32MB"},
    {FlashSize::Flash64Mb, "64MB"},
    {FlashSize::Flash128Mb, "128MB"},
}};

const SizeNames& names(FlashSize size) {
    const auto* found = std::find_if(SIZES.begin(), SIZES.end(), [&](const SizeNames& n) { return n.size == size; });
    common::assume(found != SIZES.end(), "a flash size holds an id of no size");
    return *found;
}

}  // namespace

std::optional<FlashSize> flash_size_from_id(uint8_t id) {
    for (const SizeNames& entry : SIZES) {
        if (static_cast<uint8_t>(entry.size) == id) return entry.size;
    }
    return std::nullopt;
}

std::string_view display_name(FlashSize size) { return names(size).display; }

}  // namespace burnkit
