/*
 * Checks that flash size ids map to FlashSize values, that ids outside the accepted ranges give
 * nullopt, and that formatting a FlashSize with fmt gives its text and honours width, alignment
 * and fill.
 */
#include "burnkit/types/flash_size.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace {

using namespace burnkit;

TEST(FlashSize, SizeIdsAndTexts) {
    EXPECT_EQ(flash_size_from_id(0x12), FlashSize::Flash256Kb);
    EXPECT_EQ(flash_size_from_id(0x1A), FlashSize::Flash64Mb);
    EXPECT_EQ(flash_size_from_id(0x21), FlashSize::Flash128Mb);
    // The ids just outside each end (0x11, 0x22) and the gap between 0x1A and 0x21 (0x1B, 0x20)
    // must all be rejected; int() makes a failure print a number, not a character.
    for (uint8_t id : {0x11, 0x1B, 0x20, 0x22, 0xFF}) EXPECT_EQ(flash_size_from_id(id), std::nullopt) << int(id);
    EXPECT_EQ(fmt::format("{}", FlashSize::Flash4Mb), "4MB");
    EXPECT_EQ(fmt::format("{}", FlashSize::Flash256Kb), "256KB");
}

TEST(FlashSize, DisplayHonoursWidthAndAlignment) {
    EXPECT_EQ(fmt::format("[{:>6}]", FlashSize::Flash16Mb), "[  16MB]");
    EXPECT_EQ(fmt::format("[{:<6}]", FlashSize::Flash1Mb), "[1MB   ]");
    EXPECT_EQ(fmt::format("[{:*^7}]", FlashSize::Flash2Mb), "[**2MB**]");
}

}  // namespace
