/*
 * Tests conversion between a PartitionTable and its binary form in both directions. Writing gives
 * a 0xC00-byte area of 32-byte rows: entry rows, then an MD5 row, then 0xFF fill. Reading checks
 * the length, each row's magic, the checksum and the end marker. The helpers wrap the writer and
 * reader so each test compares bytes or a reader's debug error text. table_of builds tables that
 * cycle through data, app and custom entries for round-trip and capacity checks. The last test
 * decodes single rows through partition_entry_read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "burnkit/partition_table/partition_table_binary.h"
#include "tests/support/fixtures/hex_bytes.h"

namespace {

using namespace burnkit;
using testing_support::hex_bytes;
using testing_support::hex_text;

// Writing errors become a non-fatal test failure, and an empty vector is returned. The caller's
// size assertion then stops that test instead of the whole suite aborting.
std::vector<uint8_t> to_bin(const PartitionTable& table) {
    auto bytes = partition_table_to_bin(table);
    if (!bytes) ADD_FAILURE() << debug_text(bytes.error());
    return bytes.value_or(std::vector<uint8_t>{});
}

// Gives "read" on success and the error's debug text otherwise. This lets case tables hold good
// and bad outcomes in one string column, such as "read" or "InvalidChecksum(InvalidChecksum)".
std::string failure_of(const std::vector<uint8_t>& bytes) {
    auto table = partition_table_from_binary(bytes);
    return table ? "read" : debug_text(table.error());
}

// Row r spans bytes r*32 to r*32+31, so the vector must hold at least (r+1)*32 bytes. For example,
// row 3 of the 128 bytes in DEFAULT_ROWS is bytes 96 to 127.
std::vector<uint8_t> row_at(const std::vector<uint8_t>& bytes, std::size_t row) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(row * 32), bytes.begin() + static_cast<std::ptrdiff_t>(row * 32 + 32)};
}

// Entries of every type family with names of 1 to 16 bytes.
PartitionTable table_of(std::size_t count) {
    PartitionTable table;
    for (std::size_t i = 0; i < count; ++i) {
        // The dynamic width i % 16 zero-pads the index. i = 5 gives "p00005", and i = 15 gives "p"
        // plus 15 digits, a 16-byte name that exactly fills the name field. i = 16 wraps back to
        // width 0 and gives "p16".
        const std::string name = fmt::format("p{:0>{}}", i, i % 16);
        // The value feeds both the size (0x1000 + value) and the custom subtype, so neighbouring
        // entries differ in more than their offset.
        const auto value = static_cast<uint8_t>(i);
        // Offsets step by 0x1000 per index, so no two entries share an offset. Index 0, 3, 6 and
        // so on are encrypted data/nvs entries.
        Partition p{CoreType::Data, DataType::Nvs, static_cast<uint32_t>(i) * 0x1000, 0x1000u + value, name, i % 3 == 0,
                    std::nullopt};
        // i % 3 == 1 replaces the entry with an unencrypted app entry, keeping offset and size.
        if (i % 3 == 1) p = {CoreType::App, AppType::Ota3, p.offset, p.size, name, false, std::nullopt};
        // i % 3 == 2 gives a custom type 0x40 with a per-index custom subtype, encrypted.
        if (i % 3 == 2) p = {Custom{0x40}, Custom{value}, p.offset, p.size, name, true, std::nullopt};
        table.partitions.push_back(p);
    }
    return table;
}

// The expected first 128 bytes of the default table: three entry rows followed by the MD5 row,
// which starts with eb eb.
const std::string DEFAULT_ROWS =
    "aa 50 01 02 00 90 00 00 00 60 00 00 6e 76 73 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "aa 50 01 01 00 f0 00 00 00 10 00 00 70 68 79 5f 69 6e 69 74 00 00 00 00 00 00 00 00 00 00 00 00"
    "aa 50 00 00 00 00 01 00 00 00 10 00 66 61 63 74 6f 72 79 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "eb eb ff ff ff ff ff ff ff ff ff ff ff ff ff ff f4 ad 4f 45 38 56 4b 5d 74 35 b6 2c 75 b6 95 24";

TEST(PartitionTableWriting, DefaultTableRowsMd5RowAndFill) {
    // 0xC00 bytes is 96 rows of 32 bytes, and the writer always pads to this size.
    const auto bytes = to_bin(default_partition_table(0x9000, 0x6000, 0xf000, 0x1000, 0x10000, 0x100000));
    ASSERT_EQ(bytes.size(), 0xC00u);
    EXPECT_EQ(hex_text(std::span(bytes).first(128)), hex_text(hex_bytes(DEFAULT_ROWS)));
    // Everything after the four written rows is 0xFF. The first such row is what the reader takes
    // as the end marker.
    EXPECT_TRUE(std::all_of(bytes.begin() + 128, bytes.end(), [](uint8_t b) { return b == 0xFF; }));
}

// With no entries, the MD5 row comes first and covers zero entry bytes. Reading it back yields an
// empty table, so an MD5 row plus end marker alone is valid input.
TEST(PartitionTableWriting, EmptyTableHasTheDigestOfNoBytes) {
    const auto bytes = to_bin({});
    ASSERT_EQ(bytes.size(), 0xC00u);
    EXPECT_EQ(hex_text(row_at(bytes, 0)),
              "eb eb ff ff ff ff ff ff ff ff ff ff ff ff ff ff d4 1d 8c d9 8f 00 b2 04 e9 80 09 98 ec f8 42 7e");
    EXPECT_TRUE(std::all_of(bytes.begin() + 32, bytes.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(partition_table_from_binary(bytes).value(), PartitionTable{});
}

// 94 entries, plus the MD5 row and an all-0xFF end marker row, fill exactly 96 rows, the largest
// table that still reads back.
TEST(PartitionTableWriting, RoundTripsUpTo94Entries) {
    for (std::size_t count : {1u, 2u, 17u, 94u}) {
        SCOPED_TRACE(count);
        const PartitionTable table = table_of(count);
        const auto read = partition_table_from_binary(to_bin(table));
        ASSERT_TRUE(read) << debug_text(read.error());
        EXPECT_EQ(*read, table);
    }
}

// 95 entries occupy rows 0 to 94 and the MD5 row lands in row 95, the last row of the area.
// Writing succeeds, but no room is left for an end marker, so reading fails. A 96th entry is
// refused when writing.
TEST(PartitionTableWriting, NinetyFiveEntriesFillTheAreaNinetySixAreRefused) {
    const auto full = to_bin(table_of(95));
    ASSERT_EQ(full.size(), 0xC00u);
    // Offset 95 * 32 = 3040 is the start of row 95, whose first two bytes are the MD5 row's magic.
    EXPECT_EQ(hex_text(std::span(full).subspan(95 * 32, 2)), "eb eb");
    EXPECT_EQ(failure_of(full), "NoEndMarker(NoEndMarker)");

    const auto too_long = partition_table_to_bin(table_of(96));
    ASSERT_FALSE(too_long);
    EXPECT_EQ(display_text(too_long.error()), "Partition table has 96 entries, but at most 95 fit in its binary form");
}

// Names are stored in a 16-byte field and cut at byte 16, even inside a multi-byte UTF-8
// character. When read back, the dangling lead byte becomes the replacement character U+FFFD (ef
// bf bd).
TEST(PartitionTableWriting, NamesAreCutAtByte16) {
    const struct {
        std::string name;
        std::string read_back;
    } cases[] = {
        {"sixteen_bytes_ab", "sixteen_bytes_ab"},
        {"seventeen_bytes_x", "seventeen_bytes_"},
        {"fifteen_bytes_x\xc3\xa9", "fifteen_bytes_x\xef\xbf\xbd"},  // é cut after its first byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = to_bin({{{CoreType::App, AppType::Factory, 0x10000, 0x1000, c.name, false, std::nullopt}}});
        // Bytes 12 to 27 are row 0's name field. Every case fills all 16 bytes, so the field holds
        // no zero terminator.
        EXPECT_EQ(std::count(bytes.begin() + 12, bytes.begin() + 28, 0), 0);
        EXPECT_EQ(partition_table_from_binary(bytes)->partitions.at(0).name, c.read_back);
    }
}

// A changed byte inside the entries alters the digest, so reading fails. Byte 170 lies in row 5
// (bytes 160 to 191), after the end marker in row 4 (bytes 128 to 159), so it is never read. The
// same holds for the last byte 0xBFF.
TEST(PartitionTableReading, ChangedBytesBeforeTheMd5RowFailAfterTheEndMarkerDoNot) {
    const auto good = to_bin(default_partition_table(0x9000, 0x6000, 0xf000, 0x1000, 0x10000, 0x100000));
    const struct {
        std::size_t at;
        std::string outcome;
    } cases[] = {
        {4, "InvalidChecksum(InvalidChecksum)"},   // offset of the first entry
        {40, "InvalidChecksum(InvalidChecksum)"},  // size of the second
        {76, "InvalidChecksum(InvalidChecksum)"},  // name of the third
        {170, "read"},                             // the row after the end marker
        {0xBFF, "read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        auto bytes = good;
        // XOR with 0x01 changes the byte whatever its old value.
        bytes[c.at] ^= 0x01;
        EXPECT_EQ(failure_of(bytes), c.outcome);
    }
}

// Covers how the reader treats total length, row magic, end markers and MD5 rows, including an MD5
// row that appears mid-table.
TEST(PartitionTableReading, LengthsMarkersAndMd5Rows) {
    const auto rows = hex_bytes(DEFAULT_ROWS);
    const auto entry = row_at(rows, 0);
    const auto md5_row = row_at(rows, 3);
    // A row of 32 0xFF bytes is what the reader treats as the end marker.
    const std::vector<uint8_t> end_marker(32, 0xFF);
    // An MD5 row is the magic eb eb, fourteen 0xFF bytes, then the 16-byte digest passed in.
    const auto md5_row_of = [](const std::string& digest) {
        return hex_bytes("eb eb ff ff ff ff ff ff ff ff ff ff ff ff ff ff " + digest);
    };
    const auto md5_row_of_entry = md5_row_of("b4 c0 47 fe df d4 c4 22 a5 05 65 63 db 56 3e fa");
    // Concatenates rows in order so cases can list a layout row by row.
    const auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    const struct {
        std::string name;
        std::vector<uint8_t> bytes;
        std::string outcome;
    } cases[] = {
        {"33 bytes", std::vector<uint8_t>(33, 0xFF), "LengthNotMultipleOf32(LengthNotMultipleOf32)"},
        {"empty", {}, "NoEndMarker(NoEndMarker)"},
        {"an entry alone", entry, "NoEndMarker(NoEndMarker)"},
        {"no MD5 row", join({entry, end_marker}), "read"},
        {"MD5 row of other rows", join({entry, md5_row, end_marker}), "InvalidChecksum(InvalidChecksum)"},
        {"a second MD5 row over every entry before it",
         join({entry, md5_row_of_entry, row_at(rows, 1), row_at(rows, 2), md5_row, end_marker}),
         "read"},
        {"a second MD5 row over the entries after the first only",
         join({entry, md5_row_of_entry, row_at(rows, 1), row_at(rows, 2),
               md5_row_of("1e 44 20 b4 ad 75 17 b7 e5 09 c6 31 46 b9 66 26"), end_marker}),
         "InvalidChecksum(InvalidChecksum)"},
        {"longer than 0xC00", join({to_bin({}), std::vector<uint8_t>(64, 0x11)}), "read"},
        {"wrong magic", join({std::vector<uint8_t>(32, 0x00), end_marker}),
         "InvalidPartitionTable(InvalidPartitionTable)"},
    };
    // The 33-byte case fails on length before any row is looked at. Zero bytes passes the length
    // check but has no end marker. A table with no MD5 row at all is accepted. A later MD5 row
    // must cover every entry before it, including those before an earlier MD5 row. Bytes after the
    // end marker, even beyond 0xC00, are ignored. A row with neither entry, MD5 nor end-marker
    // magic makes the table invalid.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure_of(c.bytes), c.outcome);
    }
}

// Every row has offset bytes 00 10 00 00 and size bytes 00 20 00 00, read little-endian as 0x1000
// and 0x2000. Only the type, subtype, name and flag bytes vary.
TEST(PartitionTableReading, EntryRowFields) {
    const auto row = [](std::string_view type_and_sub_type, std::string_view name, std::string_view flags) {
        return hex_bytes(fmt::format("aa 50 {} 00 10 00 00 00 20 00 00 {} {}", type_and_sub_type, name, flags));
    };
    const std::string NVS = "6e 76 73 00 00 00 00 00 00 00 00 00 00 00 00 00";
    const struct {
        std::vector<uint8_t> row;
        std::optional<Partition> entry;
    } cases[] = {
        {row("01 00", NVS, "00 00 00 00"), Partition{CoreType::Data, DataType::Ota, 0x1000, 0x2000, "nvs", false, {}}},
        {row("00 01", NVS, "00 00 00 00"), Partition{CoreType::App, Custom{1}, 0x1000, 0x2000, "nvs", false, {}}},
        {row("40 00", NVS, "00 00 00 00"), Partition{Custom{0x40}, Custom{0}, 0x1000, 0x2000, "nvs", false, {}}},
        {row("00 20", NVS, "02 00 00 00"), Partition{CoreType::App, AppType::Test, 0x1000, 0x2000, "nvs", false, {}}},
        {row("01 82", NVS, "01 01 00 00"), Partition{CoreType::Data, DataType::Spiffs, 0x1000, 0x2000, "nvs", true, {}}},
        {row("01 02", "00 00 61 00 62 00 00 00 00 00 00 00 00 00 00 00", "00 00 00 00"),
         Partition{CoreType::Data, DataType::Nvs, 0x1000, 0x2000, std::string("a\0b", 3), false, {}}},
        {row("01 02", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "00 00 00 00"), std::nullopt},
    };
    // Type 01 with subtype 00 reads as a data OTA entry, while an unknown app subtype 01 becomes
    // Custom{1}. Flags 02 00 00 00 leave encrypted false, and 01 01 00 00 set it. Zero bytes
    // around the name are dropped but an inner zero is kept, so the name is "a\0b". A name field
    // of only zero bytes yields no entry.
    for (const auto& c : cases) {
        SCOPED_TRACE(hex_text(c.row));
        EXPECT_EQ(partition_entry_read(std::span(c.row).first<32>()), c.entry);
    }
    // Changing the second magic byte from 0x50 to 0x51 makes the row unreadable.
    auto wrong_magic = cases[0].row;
    wrong_magic[1] = 0x51;
    EXPECT_EQ(partition_entry_read(std::span(wrong_magic).first<32>()), std::nullopt);
}

}  // namespace
