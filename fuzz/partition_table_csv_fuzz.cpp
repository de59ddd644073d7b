// CSV partition tables: one that reads is written in binary and reads back equal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "burnkit/partition_table/partition_table_csv.h"
#include "fuzz/support/binary_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto table = burnkit::partition_table_from_csv(std::string(reinterpret_cast<const char*>(data), size));
    if (table) fuzzing::check_binary_round_trip(std::move(*table));
    return 0;
}
