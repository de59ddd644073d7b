/*
 * Reads a partition table file of either form. The binary reader is tried first; only if it fails
 * are the bytes read as UTF-8 CSV text. Every failure after the binary attempt, including the CSV
 * reader's detailed line errors, collapses into InvalidPartitionTable.
 */
#include "burnkit/partition_table/partition_table_from_bytes.h"

#include <string>
#include <string_view>

#include "burnkit/partition_table/partition_table_binary.h"
#include "burnkit/partition_table/partition_table_csv.h"
#include "common/utf8.h"

namespace burnkit {

common::Result<PartitionTable, PartitionTableError> partition_table_from_bytes(std::vector<uint8_t> bytes) {
    // The binary reader's own error is discarded when it fails.
    if (auto binary = partition_table_from_binary(bytes)) return std::move(binary).value();
    std::string text(bytes.begin(), bytes.end());
    bytes = {};
    // Text that is not valid UTF-8 is refused before CSV parsing.
    if (!common::is_utf8(text)) return common::unexpected(PartitionTableError(InvalidPartitionTable{}));
    auto csv = partition_table_from_csv(std::move(text));
    if (!csv) return common::unexpected(PartitionTableError(InvalidPartitionTable{}));
    return std::move(csv).value();
}

}  // namespace burnkit
