#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "burnkit/partition_table/partition.h"

namespace burnkit {

// The two share flash space: the larger offset lies below the smaller end (ends modulo 2^32).
bool partitions_overlap(const Partition& a, const Partition& b);

// Application subtypes and data subtypes other than fat and spiffs appear once per table.
bool is_unique_sub_type(const SubType& sub_type);

// The first pair, in order of the earlier entry and then of the later one, that overlaps or repeats a name
// or a unique subtype. Takes O(n log n), so that a table of any length is checked at once.
std::optional<std::pair<std::size_t, std::size_t>> first_clashing_pair(std::span<const Partition* const> partitions);

}  // namespace burnkit
