#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "burnkit/partition_table/partition_table.h"
#include "burnkit/errors/partition_table_error.h"
#include "common/result.h"

namespace burnkit {

// The size of one row of the binary form.
inline constexpr std::size_t PARTITION_ROW_SIZE = 32;
// The size of the binary form as written.
inline constexpr std::size_t PARTITION_TABLE_SIZE = 0xC00;

// The 0xC00-byte binary form: entry rows, the MD5 row, 0xFF fill. A table of more than MAX_PARTITIONS
// entries is refused rather than written past its area.
common::Result<std::vector<uint8_t>, PartitionTableError> partition_table_to_bin(const PartitionTable& table);

// Reads the binary form; a row with a wrong magic or an empty name fails as InvalidPartitionTable.
common::Result<PartitionTable, PartitionTableError> partition_table_from_binary(std::span<const uint8_t> bytes);

// One entry row, or none when it is not one (wrong magic, empty name).
std::optional<Partition> partition_entry_read(std::span<const uint8_t, PARTITION_ROW_SIZE> row);

}  // namespace burnkit
