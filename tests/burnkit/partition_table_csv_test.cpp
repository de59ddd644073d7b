/*
 * Tests reading partition tables from CSV text. This covers field parsing, default offsets, number
 * forms for types, subtypes, sizes and offsets, name limits, and validation whose error labels
 * point at source lines. The outcome helper flattens either the table or the error into one
 * string, so each case is one input and one expected string. Further tests cover the CSV error
 * record's help and source, line_to_span, and partition_table_from_bytes, which tries the binary
 * form before CSV.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "burnkit/partition_table/line_span.h"
#include "burnkit/partition_table/partition_table_binary.h"
#include "burnkit/partition_table/partition_table_csv.h"
#include "burnkit/partition_table/partition_table_from_bytes.h"

namespace {

using namespace burnkit;

std::size_t line_of(const std::string& text, std::size_t offset) {
    const auto end = text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size()));
    return 1 + static_cast<std::size_t>(std::count(text.begin(), end, '\n'));
}

// The table as "name type subtype offset size [encrypted] @line; ...", or the error's display text with
// each label at its line.
std::string outcome(const std::string& text) {
    // An error shows its display text followed by " | label @line" for each label. A table entry
    // without a recorded line prints @0.
    const auto table = partition_table_from_csv(text);
    std::vector<std::string> parts;
    if (!table) {
        const Diagnostic facts = diagnostic(table.error());
        std::string out = display_text(table.error());
        // Labels are optional, and errors without them reduce to their display text alone.
        for (const LabeledSpan& label : facts.labels.value_or(std::vector<LabeledSpan>{})) {
            out += fmt::format(" | {} @{}", label.text, line_of(text, label.span.offset));
        }
        return out;
    }
    for (const Partition& p : table->partitions) {
        // {:#x} prints 0x-prefixed lowercase hex, so a size written as 1M appears as 0x100000.
        parts.push_back(fmt::format("{} {} {} {:#x} {:#x}{} @{}", p.name, display_text(p.ty), display_text(p.sub_type),
                                    p.offset, p.size, p.encrypted ? " encrypted" : "", p.line.value_or(0)));
    }
    return fmt::format("{}", fmt::join(parts, "; "));
}

// A valid app row appended to many cases, since a table without an app partition is rejected.
const std::string FACTORY = "factory, app, factory, 0x10000, 1M,\n";
// Display text of CSV read failures plus the separator that outcome puts before each label.
const std::string MALFORMED = "Malformed partition table | ";

// Offsets left blank follow the previous partition's end, rounded up. Data rounds to 4 bytes: a at
// 0x9000 with size 1 ends at 0x9001, so b starts at 0x9004. App rounds to 64 KiB, so factory moves
// to 0x10000. Five fields fail while more than six are accepted. Subtypes for custom types take
// 0x, 0o or 0b forms with underscores and a sign before the prefix, up to 0xFF. Plain decimal,
// floats, words and 0x100 are refused, although types accept decimal 0 and 1.
TEST(PartitionTableCsv, ReadingAndChecking) {
    // Names are truncated to 16 characters before duplicates are checked, so names differing only
    // after character 16 collide. Among pairs, the pair with the earlier first entry is reported
    // first. Within one pair, overlap is reported ahead of a shared name or sub-type. A leading
    // space keeps '#' from starting a comment, giving the name "# x".
    const struct {
        std::string csv;
        std::string outcome;
    } cases[] = {
        {"# Name, Type, SubType, Offset, Size, Flags\nnvs, data, nvs, 0x9000, 0x6000,\n"
         "phy_init, data, phy, 0xf000, 0x1000,\n" + FACTORY,
         "nvs data nvs 0x9000 0x6000 @2; phy_init data phy 0xf000 0x1000 @3; factory app factory 0x10000 0x100000 @4"},
        // Offsets follow the previous partition: data on 4 bytes, app on 64 KiB.
        {"nvs, data, nvs, , 0x6000,\nphy_init, data, phy, , 0x1000,\nfactory, app, factory, , 1M,\n",
         "nvs data nvs 0x9000 0x6000 @1; phy_init data phy 0xf000 0x1000 @2; factory app factory 0x10000 0x100000 @3"},
        {"a, data, nvs, 0x9000, 1,\nb, data, phy, , 4,\nfactory, app, factory, , 4,\n",
         "a data nvs 0x9000 0x1 @1; b data phy 0x9004 0x4 @2; factory app factory 0x10000 0x4 @3"},
        // Field counts.
        {"factory, app, factory, 0x10000, 1M\n",
         MALFORMED + "invalid length 5, expected struct DeserializedPartition with 6 elements @1"},
        {"nvs, data, nvs, 0x9000, 0x6000,\nfactory, app, factory, 0x10000, 1M\n",
         MALFORMED + "record has 5 fields, but the previous record has 6 fields @2"},
        {"factory, app, factory, 0x10000, 1M, , extra\n", "factory app factory 0x10000 0x100000 @1"},
        // Subtypes.
        {"d, data, ota, 0x9000, 0x1000,\n" + FACTORY, "d data ota 0x9000 0x1000 @1; factory app factory 0x10000 0x100000 @2"},
        {"d, data, ota_0, 0x9000, 0x1000,\n" + FACTORY,
         "Invalid subtype for type | 'ota_0' is not a valid subtype for 'data' @1"},
        {"c, 0x40, 0x10, 0x9000, 0x1000,\nd, 0x41, 0o20, 0xa000, 4,\ne, 0x42, 0b1_0000, 0xb000, 4,\n" + FACTORY,
         "c 0x40 0x10 0x9000 0x1000 @1; d 0x41 0x10 0xa000 0x4 @2; e 0x42 0x10 0xb000 0x4 @3; "
         "factory app factory 0x10000 0x100000 @4"},
        {"c, app, 0x10, 0x10000, 4K,\n", "Invalid subtype for type | '0x10' is not a valid subtype for 'app' @1"},
        // A sign goes before the radix prefix, not after it.
        {"c, +0x40, +0x10, 0x9000, 4,\n" + FACTORY,
         "c 0x40 0x10 0x9000 0x4 @1; factory app factory 0x10000 0x100000 @2"},
        {"c, 0x40, 0b+1, 0x9000, 4,\n" + FACTORY, MALFORMED + "Unknown sub-type @1"},
        {"c, 0x40, 16, 0x9000, 4,\n" + FACTORY, MALFORMED + "Unknown sub-type @1"},
        {"c, 0x40, +16, 0x9000, 4,\n" + FACTORY, MALFORMED + "Unknown sub-type @1"},
        {"c, 0x40, 1.5e3, 0x9000, 4,\n" + FACTORY, MALFORMED + "Unknown sub-type @1"},
        {"c, 0x40, INF, 0x9000, 4,\n" + FACTORY, MALFORMED + "Unknown sub-type @1"},
        {"c, 0x40, true, 0x9000, 4,\n" + FACTORY, MALFORMED + "Unknown sub-type @1"},
        {"c, 0x40, Nvs, 0x9000, 4,\n" + FACTORY, MALFORMED + "Unknown sub-type @1"},
        {"c, 0x40, 0x100, 0x9000, 4,\n" + FACTORY, MALFORMED + "Unknown sub-type @1"},
        // Types.
        {"f, 0, factory, 0x10000, 4,\nd, 1, nvs, 0x9000, 4,\n", "f app factory 0x10000 0x4 @1; d data nvs 0x9000 0x4 @2"},
        {"f, App, factory, 0x10000, 4,\n", MALFORMED + "invalid partition type @1"},
        {"f, 0x100, factory, 0x10000, 4,\n", MALFORMED + "invalid partition type @1"},
        {"f, _1, factory, 0x10000, 4,\n", MALFORMED + "invalid partition type @1"},
        {"f, 0x+40, 0x10, 0x9000, 4,\n", MALFORMED + "invalid partition type @1"},
        // The first failing column decides.
        {"f, bad, factory, 0x10000, bad,\n", MALFORMED + "invalid partition type @1"},
        // Flags.
        {"factory, app, factory, 0x10000, 1M, encrypted\n", "factory app factory 0x10000 0x100000 encrypted @1"},
        {"factory, app, factory, 0x10000, 1M, Encrypted\n",
         MALFORMED + "unknown variant `Encrypted`, expected `encrypted` @1"},
        // Names: 16 characters, not bytes.
        {"abcdefghijklmnopqrst, app, factory, 0x10000, 4,\n", "abcdefghijklmnop app factory 0x10000 0x4 @1"},
        {"一二三四五六七八九十一二三四五六七八, app, factory, 0x10000, 4,\n",
         "一二三四五六七八九十一二三四五六 app factory 0x10000 0x4 @1"},
        {"abcdefghijklmnopXX, app, factory, 0x10000, 4,\nabcdefghijklmnopYY, app, ota_0, 0x20000, 4,\n",
         "Duplicate partitions | This partition @1 | has the same name as this partition @2"},
        // Unique subtypes; fat and spiffs may repeat.
        {"a, data, nvs, 0x9000, 4,\nb, data, nvs, 0xa000, 4,\n" + FACTORY,
         "Duplicate partitions | This partition @1 | has the same sub-type as this partition @2"},
        {"a, data, fat, 0x9000, 4,\nb, data, fat, 0xa000, 4,\n" + FACTORY,
         "a data fat 0x9000 0x4 @1; b data fat 0xa000 0x4 @2; factory app factory 0x10000 0x100000 @3"},
        // Alignment and overlaps.
        {"factory, app, factory, 0x18000, 4,\n", "Unaligned partition | App partition is not aligned to 64k (0x10000) @1"},
        {"a, app, ota_0, 0x10000, 0x10000,\nb, app, ota_1, 0x20000, 0x10000,\n",
         "a app ota_0 0x10000 0x10000 @1; b app ota_1 0x20000 0x10000 @2"},
        {"a, app, ota_0, 0x10000, 0x10000,\nb, data, nvs, 0x1f000, 0x2000,\n",
         "Overlapping partitions | This partition @1 | overlaps with this partition @2"},
        // Check order: entries before pairs, pairs in order of the earlier entry, app last.
        {"a, app, ota_0, 0x10000, 0x10000,\nb, app, ota_1, 0x18000, 0x10000,\n",
         "Unaligned partition | App partition is not aligned to 64k (0x10000) @2"},
        {"a, app, nvs, 0x18000, 4,\n", "Invalid subtype for type | 'nvs' is not a valid subtype for 'app' @1"},
        {"x, data, nvs, 0x9000, 4,\ny, data, phy, 0xa000, 0x100,\nx, data, fat, 0xa000, 4,\n",
         "Duplicate partitions | This partition @1 | has the same name as this partition @3"},
        {"x, data, nvs, 0x9000, 4,\nx, data, nvs, 0x9000, 4,\n" + FACTORY,
         "Overlapping partitions | This partition @1 | overlaps with this partition @2"},
        {"# only a comment\n", "No app partition was found"},
        {"", "No app partition was found"},
        {"d, data, nvs, 0x9000, 4,\n", "No app partition was found"},
        // Lines of the full text, before the text is trimmed; comments only at the very start of a line.
        {"\n\n# c\nnvs, data, nvs, 0x9000, 0x6000,\nfactory, app, bogus, 0x10000, 1M,\n",
         MALFORMED + "Unknown sub-type @5"},
        {FACTORY + " # x, data, nvs, 0x9000, 4,\n", "factory app factory 0x10000 0x100000 @1; # x data nvs 0x9000 0x4 @2"},
        // Quoting and line ends.
        {"\"fa,c\"\"t\", app, factory, 0x10000, 4,\r\nb, data, nvs, 0x9000, 4,\r\n",
         "fa,c\"t app factory 0x10000 0x4 @1; b data nvs 0x9000 0x4 @2"},
        {"\"a\nb\", app, factory, 0x10000, 4,\n\nc, data, nvs, 0x9000, bad,\n", MALFORMED + "invalid partition size/offset format @4"},
        {"\"abc, app, factory, 0x10000, 4,\n",
         MALFORMED + "invalid length 1, expected struct DeserializedPartition with 6 elements @1"},
        // Lines are counted by line feeds alone.
        {"a, data, nvs, 0x9000, 4,\rfactory, app, factory, 0x10000, 4,\r",
         "a data nvs 0x9000 0x4 @1; factory app factory 0x10000 0x4 @1"},
        // Unicode white space around fields and the whole text.
        {"\xc2\xa0\n\xe3\x80\x80名\xc2\xa0, app, factory, 0x10000, 4,\n\xe3\x80\x80", "名 app factory 0x10000 0x4 @2"},
    };
    // Each case is checked independently. SCOPED_TRACE shows the CSV text when a comparison fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csv);
        EXPECT_EQ(outcome(c.csv), c.outcome);
    }
}

// Sizes take K/k for 1024 and M/m for 1048576, and only a lowercase 0x prefix, which may repeat or
// precede a sign. Values must fit 32 bits: 4095M is 0xfff00000, but 4096M and 4194304K both equal
// 2^32 and fail, as do 0x100000000 and 4294967296. An empty outcome column means the size must be
// rejected.
TEST(PartitionTableCsv, SizeAndOffsetForms) {
    const struct {
        std::string size;
        std::string outcome;
    } cases[] = {
        {"4K", "0x1000"}, {"4k", "0x1000"}, {"2m", "0x200000"}, {"0x1000", "0x1000"}, {"0x0x10", "0x10"},
        {"0x+1F", "0x1f"}, {"+16", "0x10"}, {"4095M", "0xfff00000"}, {"4294967295", "0xffffffff"},
        {"0X1000", ""}, {"1.5M", ""}, {"0x", ""}, {"", ""}, {"4096M", ""}, {"4194304K", ""}, {"0x100000000", ""},
        {"4294967296", ""}, {"1KB", ""}, {"-1", ""}, {"+", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string expected = c.outcome.empty() ? MALFORMED + "invalid partition size/offset format @1"
                                                       : "factory app factory 0x10000 " + c.outcome + " @1";
        EXPECT_EQ(outcome("factory, app, factory, 0x10000, " + c.size + ",\n"), expected);
    }
    // Digit separators accepted in subtypes such as 0b1_0000 are refused in offsets.
    EXPECT_EQ(outcome("factory, app, factory, 0x1_0000, 4,\n"), MALFORMED + "invalid partition size/offset format @1");
}

TEST(PartitionTableCsv, UnknownSubTypeHelpAndReaderError) {
    const std::string text = "factory, app, 16, 0x10000, 1M,\n";
    const auto table = partition_table_from_csv(text);
    ASSERT_FALSE(table);
    const auto& record = std::get<CSVError>(table.error().kind);
    EXPECT_EQ(record.help, "the following sub-types are supported:\n    " + supported_sub_types(CoreType::Data) +
                               " for data partitions\n    'factory', 'ota_0' through 'ota_15', and 'test' for app "
                               "partitions\n    0x00-0xFE for custom partitions\n\n");
    EXPECT_EQ(display_text(record.error), "CSV error on line 1: data did not match any variant of untagged enum SubType");
    EXPECT_EQ(record.source, text);
}

TEST(PartitionTableCsv, LineSpansStartAtTheSecondCharacter) {
    const struct {
        std::string text;
        std::size_t line;
        std::size_t offset;
        std::size_t length;
    } cases[] = {
        {"ab\ncd\n", 1, 1, 2},  {"ab\ncd\n", 2, 4, 2}, {"a\nbc", 1, 1, 1},      {"x\r\nyz", 1, 1, 1},
        {"ab\ncd", 3, 5, 0},    {"\xc3\xa9\nab", 1, 2, 2}, {"\n\nabc\n", 3, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const SourceSpan span = line_to_span(c.text, c.line);
        EXPECT_EQ(span.offset, c.offset);
        EXPECT_EQ(span.length, c.length);
    }
}

TEST(PartitionTableFromBytes, BinaryFirstThenCsvElseInvalid) {
    const auto bytes_of = [](std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    const auto binary = partition_table_to_bin(default_partition_table(0x9000, 0x6000, 0xf000, 0x1000, 0x10000, 0x1000));
    ASSERT_TRUE(binary);
    EXPECT_EQ(partition_table_from_bytes(*binary)->partitions.size(), 3u);

    std::string csv = "factory, app, factory, 0x10000, 1M,\n";
    csv.resize(64, ' ');  // a multiple of 32: tried as binary first
    const auto from_csv = partition_table_from_bytes(bytes_of(csv));
    ASSERT_TRUE(from_csv);
    EXPECT_EQ(from_csv->partitions.at(0).line, 1u);

    for (const std::string& bad : {std::string("# comments only\n"), std::string("factory, app, factory, 0x10000, 1M\xff,\n"),
                                   std::string(64, '\xff').substr(0, 40)}) {
        const auto table = partition_table_from_bytes(bytes_of(bad));
        ASSERT_FALSE(table);
        EXPECT_EQ(debug_text(table.error()), "InvalidPartitionTable(InvalidPartitionTable)");
    }
}

}  // namespace
