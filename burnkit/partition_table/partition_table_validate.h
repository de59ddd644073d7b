#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "burnkit/partition_table/partition.h"
#include "burnkit/errors/partition_table_error.h"
#include "common/result.h"

namespace burnkit {

// The checks of a table read from CSV, on its entries that have a line: subtypes match their types and
// application partitions sit on 64 KiB; no two overlap or repeat a name or a unique subtype; one is an app.
common::Result<void, PartitionTableError> partition_table_validate(const std::vector<Partition>& partitions,
                                                                   const std::string& source);

// The records with the spans of both lines, the earlier first.
OverlappingPartitionsError overlapping_partitions_error_new(const std::string& source, std::size_t line1,
                                                            std::size_t line2);
DuplicatePartitionsError duplicate_partitions_error_new(const std::string& source, std::size_t line1,
                                                        std::size_t line2, std::string_view ty);

}  // namespace burnkit
