/*
 * Converts between a PartitionTable and its binary form of 32-byte rows. Writing emits one entry
 * row per partition and feeds each row to a running MD5. It then adds an MD5 row (magic, fourteen
 * 0xFF bytes, the 16-byte digest) and fills the rest of the 0xC00 bytes with 0xFF. Reading walks
 * the rows in order and hashes only the entry rows. An MD5 row must match the digest of the
 * entries before it, an all-0xFF row ends the table, and any other row must parse as an entry, or
 * reading fails.
 */
#include "burnkit/partition_table/partition_table_binary.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "burnkit/partition_table/md5_digest.h"
#include "common/utf8.h"

namespace burnkit {

namespace {

constexpr std::array<uint8_t, 2> ENTRY_MAGIC = {0xAA, 0x50};
constexpr std::array<uint8_t, 2> MD5_MAGIC = {0xEB, 0xEB};
// Entry row layout: magic at 0-1, type at 2, subtype at 3, offset at 4-7, size at 8-11, name at
// 12-27, flags at 28-31.
constexpr std::size_t NAME_OFFSET = 12;
constexpr std::size_t NAME_SIZE = 16;
constexpr std::size_t DIGEST_OFFSET = 16;

using Row = std::span<const uint8_t, PARTITION_ROW_SIZE>;

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    // Writes the least significant byte first, so 0x9000 becomes 00 90 00 00.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t get_u32(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void append_entry_row(std::vector<uint8_t>& out, const Partition& partition) {
    out.insert(out.end(), ENTRY_MAGIC.begin(), ENTRY_MAGIC.end());
    out.push_back(value_of(partition.ty));
    out.push_back(value_of(partition.sub_type));
    put_u32(out, partition.offset);
    put_u32(out, partition.size);
    // Names longer than 16 bytes are cut. Shorter names are padded with zero bytes. A name of
    // exactly 16 bytes has no terminating zero.
    const std::size_t name_length = std::min(NAME_SIZE, partition.name.size());
    out.insert(out.end(), partition.name.begin(), partition.name.begin() + static_cast<std::ptrdiff_t>(name_length));
    out.insert(out.end(), NAME_SIZE - name_length, 0);
    // The reader looks only at byte 28 and treats 1 as encrypted.
    put_u32(out, partition.encrypted ? 1 : 0);
}

bool is_md5_row(Row row) {
    // Only the magic and bytes 2-15 are tested here. The caller compares the digest in bytes
    // 16-31.
    return std::equal(MD5_MAGIC.begin(), MD5_MAGIC.end(), row.begin()) &&
           std::all_of(row.begin() + 2, row.begin() + DIGEST_OFFSET, [](uint8_t b) { return b == 0xFF; });
}

bool is_end_marker(Row row) {
    // All 32 bytes must be 0xFF. The MD5 row starts with EB EB, so it never counts as an end
    // marker.
    return std::all_of(row.begin(), row.end(), [](uint8_t b) { return b == 0xFF; });
}

SubType sub_type_of(const PartitionType& ty, uint8_t value) {
    // The same byte names an app subtype or a data subtype depending on the type. Values neither
    // lookup knows, and every subtype of a custom type, stay Custom.
    if (ty == PartitionType(CoreType::App)) {
        if (auto app = app_type_from_value(value)) return *app;
    } else if (ty == PartitionType(CoreType::Data)) {
        if (auto data = data_type_from_value(value)) return *data;
    }
    return Custom{value};
}

PartitionType type_of(uint8_t value) {
    if (value == static_cast<uint8_t>(CoreType::App)) return CoreType::App;
    if (value == static_cast<uint8_t>(CoreType::Data)) return CoreType::Data;
    return Custom{value};
}

std::string name_of(std::span<const uint8_t> field) {
    // Zero bytes are stripped only at both ends, so zeros inside the name survive. An all-zero
    // field becomes an empty name, which partition_entry_read rejects.
    std::string name = common::utf8_lossy(std::string_view(reinterpret_cast<const char*>(field.data()), field.size()));
    const auto first = name.find_first_not_of('\0');
    if (first == std::string::npos) return {};
    return name.substr(first, name.find_last_not_of('\0') - first + 1);
}

}  // namespace

common::Result<std::vector<uint8_t>, PartitionTableError> partition_table_to_bin(const PartitionTable& table) {
    if (table.partitions.size() > MAX_PARTITIONS) {
        return common::unexpected(PartitionTableError(TooManyPartitions{table.partitions.size()}));
    }
    std::vector<uint8_t> out;
    out.reserve(PARTITION_TABLE_SIZE);
    RunningMd5 md5;
    for (const Partition& partition : table.partitions) {
        append_entry_row(out, partition);
        // The last 32 bytes are exactly the row just appended.
        md5.update(std::span(out).last(PARTITION_ROW_SIZE));
    }
    out.insert(out.end(), MD5_MAGIC.begin(), MD5_MAGIC.end());
    // Fourteen 0xFF bytes sit between the magic and the digest, which is the pattern is_md5_row
    // expects.
    out.insert(out.end(), DIGEST_OFFSET - MD5_MAGIC.size(), 0xFF);
    const auto digest = md5.digest();
    out.insert(out.end(), digest.begin(), digest.end());
    // The first fill row is all 0xFF, which is the end marker the reader stops at.
    out.resize(PARTITION_TABLE_SIZE, 0xFF);
    return out;
}

std::optional<Partition> partition_entry_read(Row row) {
    if (!std::equal(ENTRY_MAGIC.begin(), ENTRY_MAGIC.end(), row.begin())) return std::nullopt;
    Partition partition;
    partition.ty = type_of(row[2]);
    partition.sub_type = sub_type_of(partition.ty, row[3]);
    partition.offset = get_u32(row.subspan(4, 4));
    partition.size = get_u32(row.subspan(8, 4));
    partition.name = name_of(row.subspan(NAME_OFFSET, NAME_SIZE));
    if (partition.name.empty()) return std::nullopt;
    partition.encrypted = row[28] == 1;
    return partition;
}

common::Result<PartitionTable, PartitionTableError> partition_table_from_binary(std::span<const uint8_t> bytes) {
    // Only a whole number of rows is required. Empty input passes this test and then fails as
    // NoEndMarker.
    if (bytes.size() % PARTITION_ROW_SIZE != 0) return common::unexpected(PartitionTableError(LengthNotMultipleOf32{}));
    RunningMd5 md5;
    PartitionTable table;
    for (std::size_t at = 0; at < bytes.size(); at += PARTITION_ROW_SIZE) {
        const Row row = bytes.subspan(at).first<PARTITION_ROW_SIZE>();
        // The MD5 row is optional. A table without one reads successfully if it ends with a
        // marker.
        if (is_md5_row(row)) {
            const auto digest = md5.digest();
            if (!std::equal(digest.begin(), digest.end(), row.begin() + DIGEST_OFFSET)) {
                return common::unexpected(PartitionTableError(InvalidChecksum{}));
            }
            continue;
        }
        // The reader stops at the first end marker and never looks at the bytes after it.
        if (is_end_marker(row)) return table;
        auto partition = partition_entry_read(row);
        if (!partition) return common::unexpected(PartitionTableError(InvalidPartitionTable{}));
        table.partitions.push_back(std::move(*partition));
        // Only entry rows are hashed, matching what the writer hashed.
        md5.update(row);
    }
    return common::unexpected(PartitionTableError(NoEndMarker{}));
}

}  // namespace burnkit
