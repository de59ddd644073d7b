#pragma once

#include <cstdint>
#include <vector>

#include "burnkit/partition_table/partition_table.h"
#include "burnkit/errors/partition_table_error.h"
#include "common/result.h"

namespace burnkit {

// A partition table file: its binary form, else its CSV text; anything else is InvalidPartitionTable.
common::Result<PartitionTable, PartitionTableError> partition_table_from_bytes(std::vector<uint8_t> bytes);

}  // namespace burnkit
