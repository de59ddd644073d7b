#pragma once

#include <string>

#include "burnkit/errors/csv_read_error.h"
#include "burnkit/partition_table/partition_table.h"
#include "burnkit/errors/partition_table_error.h"
#include "common/result.h"

namespace burnkit {

// Reads and checks a table written as CSV: name, type, subtype, offset, size, flags per line; empty offsets
// follow the previous partition. Fails with Csv or one of the check errors, with spans in the full text.
common::Result<PartitionTable, PartitionTableError> partition_table_from_csv(std::string text);

// The Csv record for a reader error: the label and help that the error's message calls for.
CSVError csv_error_new(CsvReadError error, std::string source);

}  // namespace burnkit
