/*
 * Tests parse_flash_stub on a JSON stub description, stub_for_chip's lookup in a chip-indexed
 * table, and strict base64 decoding. Valid descriptions must have exactly the five fields, with
 * text and data as base64 and the rest as unsigned 32-bit integers.
 */
#include "burnkit/flasher/stubs.h"

#include <gtest/gtest.h>

#include "common/base64.h"

namespace {

using namespace burnkit;

// text decodes to 00 01 02 ff and data to no bytes.
constexpr std::string_view DESCRIPTION =
    R"({"entry": 1074521560, "text": "AAEC/w==", "text_start": 1074520064, "data": "", "data_start": 1073605544})";

TEST(FlashStubParse, ReadsTheFiveFields) {
    auto stub = parse_flash_stub(DESCRIPTION);
    ASSERT_TRUE(stub) << stub.error().message;
    EXPECT_EQ(stub->entry, 1074521560u);
    EXPECT_EQ(stub->text_start, 1074520064u);
    EXPECT_EQ(stub->data_start, 1073605544u);
    // A segment pairs its start address with the decoded bytes.
    EXPECT_EQ(stub->text_segment(), (std::pair<uint32_t, std::vector<uint8_t>>{1074520064u, {0, 1, 2, 0xff}}));
    EXPECT_TRUE(stub->data_segment().second.empty());
}

TEST(FlashStubParse, OrderAndExtraKeysDoNotMatter) {
    // Unknown keys with nested values are skipped, key order is free, and trailing white space is
    // allowed.
    const auto reordered = parse_flash_stub(
        R"({"data_start": 1073605544, "extra": {"entry": 1, "list": [1, "x", null]}, "data": "", "text": "AAEC/w==",
            "text_start": 1074520064, "note": [true], "entry": 1074521560}  )");
    ASSERT_TRUE(reordered) << reordered.error().message;
    EXPECT_EQ(*reordered, *parse_flash_stub(DESCRIPTION));
}

TEST(FlashStubParse, RejectsMalformedDescriptions) {
    // Rejected: repeated or missing keys, numbers outside u32, negatives, fractions, quoted
    // numbers, wrong value types, anything after the closing brace, a non-object top level,
    // truncated text and empty input.
    const std::string_view cases[] = {
        R"({"entry": 1, "text": "", "text": "", "text_start": 2, "data": "", "data_start": 3})",  // repeated
        R"({"entry": 1, "text": "", "text_start": 2, "data": ""})",                                // no data_start
        R"({"entry": 4294967296, "text": "", "text_start": 2, "data": "", "data_start": 3})",       // past u32
        R"({"entry": -1, "text": "", "text_start": 2, "data": "", "data_start": 3})",
        R"({"entry": 1.5, "text": "", "text_start": 2, "data": "", "data_start": 3})",
        R"({"entry": "1", "text": "", "text_start": 2, "data": "", "data_start": 3})",
        R"({"entry": 1, "text": 7, "text_start": 2, "data": "", "data_start": 3})",
        R"({"entry": 1, "text": "", "text_start": 2, "data": "", "data_start": 3} x)",  // trailing text
        R"({"entry": 1, "text": "", "text_start": 2, "data": "", "data_start": 3}{})",
        R"([1, 2])",
        R"({"entry": 1,)",
        "",
    };
    for (std::string_view text : cases) {
        auto stub = parse_flash_stub(text);
        EXPECT_FALSE(stub) << text;
        if (!stub) {
            // Every rejection must explain itself with a non-empty message.
            EXPECT_FALSE(stub.error().message.empty()) << text;
        }
    }
}

TEST(StubForChip, FromATableOrAClearErrorNamingTheChip) {
    // Indexed by the chip's underlying value; an entry left empty means no stub for that chip.
    StubTable table{};
    table[static_cast<std::size_t>(Chip::Esp32c3)] = DESCRIPTION;
    auto stub = stub_for_chip(Chip::Esp32c3, table);
    ASSERT_TRUE(stub);
    EXPECT_EQ(stub->entry, 1074521560u);

    auto missing = stub_for_chip(Chip::Esp8266, table);
    ASSERT_FALSE(missing);
    // A missing entry is an ordinary error whose text names the chip.
    EXPECT_EQ(missing.error().display_text(), "This build carries no flasher stub for the ESP8266");

    table[static_cast<std::size_t>(Chip::Esp32)] = "{broken";
    // A malformed description in the table throws BrokenAssumption rather than returning an error
    // like a missing one.
    EXPECT_THROW((void)stub_for_chip(Chip::Esp32, table), common::BrokenAssumption);
}

TEST(Base64, StrictStandardAlphabet) {
    struct Case {
        std::string_view text;
        std::optional<std::vector<uint8_t>> bytes;
    };
    // Standard alphabet only, padded to a multiple of four. Rejected are white space, padding
    // before the end, the URL-safe characters, and three padding characters.
    const Case cases[] = {
        {"", std::vector<uint8_t>{}},
        {"TQ==", std::vector<uint8_t>{'M'}},
        {"TWE=", std::vector<uint8_t>{'M', 'a'}},
        {"TWFu", std::vector<uint8_t>{'M', 'a', 'n'}},
        {"+/8=", std::vector<uint8_t>{0xfb, 0xff}},
        {"TWF", std::nullopt},        // not a multiple of four
        {"TW Fu", std::nullopt},      // white space
        {"TQ=A", std::nullopt},       // padding inside
        {"-_8=", std::nullopt},       // URL alphabet
        {"T===", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(common::base64_decode(c.text), c.bytes) << c.text;
}

}  // namespace
