/*
 * Reduces a partition table to what its binary form keeps and compares that with the table read
 * back from the written bytes; both partition-table harnesses call it after a table parses.
 */
#include "fuzz/support/binary_round_trip.h"

#include <string>
#include <string_view>

#include "burnkit/partition_table/partition_table_binary.h"
#include "common/utf8.h"
#include "fuzz/support/replay_port.h"

namespace fuzzing {

namespace {

constexpr std::size_t NAME_FIELD_SIZE = 16;

// Example: "\0\0ab\0" becomes "ab". A name that is all NULs becomes empty, which makes the caller
// stop without comparing.
std::string name_as_kept(std::string_view name) {
    const std::string kept = common::utf8_lossy(name.substr(0, NAME_FIELD_SIZE));
    const auto first = kept.find_first_not_of('\0');
    if (first == std::string::npos) return {};
    return kept.substr(first, kept.find_last_not_of('\0') - first + 1);
}

}  // namespace

void check_binary_round_trip(burnkit::PartitionTable table) {
    const auto written = burnkit::partition_table_to_bin(table);
    if (!written) return;
    for (auto& partition : table.partitions) {
        partition.name = name_as_kept(partition.name);
        if (partition.name.empty()) return;
        partition.line.reset();
    }
    const auto again = burnkit::partition_table_from_binary(*written);
    if (!again || *again != table) oracle_failed("a table written in binary did not read back equal");
}

}  // namespace fuzzing
