// Binary partition tables: one that reads is written out and reads back equal.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "burnkit/partition_table/partition_table_binary.h"
#include "burnkit/partition_table/partition_table_from_bytes.h"
#include "fuzz/support/binary_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    (void)burnkit::partition_table_from_bytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    if (auto table = burnkit::partition_table_from_binary(bytes)) fuzzing::check_binary_round_trip(std::move(*table));
    return 0;
}
