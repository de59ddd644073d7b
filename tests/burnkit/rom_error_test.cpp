/*
 * Checks how a ROM error byte maps to a RomErrorKind and its debug and display names, and that a
 * RomError names the failing command in its own message while the kind's text becomes its only
 * cause.
 */
#include <gtest/gtest.h>

#include <string>

#include "burnkit/errors/rom_error.h"

namespace {

using namespace burnkit;

TEST(RomErrorKindFromByte, KnownBytesAndOther) {
    struct Case {
        uint8_t byte;
        std::string_view debug;
        std::string_view display;
    };
    // Only bytes 5 to 11 map to named kinds. The neighbours on both sides (4 and 12) and the
    // extremes 0 and 255 all fall back to Other.
    const Case cases[] = {
        {0, "Other", "Other"},
        {4, "Other", "Other"},
        {5, "InvalidMessage", "Invalid message received"},
        {6, "FailedToAct", "Bootloader failed to execute command"},
        {7, "InvalidCrc", "Received message has invalid crc"},
        {8, "FlashWriteError", "Bootloader failed to write to flash"},
        {9, "FlashReadError", "Bootloader failed to read from flash"},
        {10, "FlashReadLengthError", "Invalid length for flash read"},
        {11, "DeflateError", "Malformed compressed data received"},
        {12, "Other", "Other"},
        {255, "Other", "Other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        const RomErrorKind kind = rom_error_kind_from_byte(c.byte);
        EXPECT_EQ(debug_name(kind), c.debug);
        EXPECT_EQ(display_text(kind), c.display);
    }
}

TEST(RomErrorTexts, NamesTheCommand) {
    const RomError error{CommandType::FlashBegin, RomErrorKind::InvalidCrc};
    EXPECT_EQ(display_text(error), "Error while running FlashBegin command");
    EXPECT_EQ(cause_chain(cause(error)), std::vector<std::string>{"Received message has invalid crc"});
}

}  // namespace
