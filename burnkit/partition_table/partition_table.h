#pragma once

#include <cstdint>
#include <vector>

#include "burnkit/partition_table/partition.h"

namespace burnkit {

// The partitions in the order of their source rows; nothing sorts them.
struct PartitionTable {
    std::vector<Partition> partitions;

    bool operator==(const PartitionTable&) const = default;
};

// "nvs", "phy_init" and "factory" at the given places.
PartitionTable default_partition_table(uint32_t nvs_addr, uint32_t nvs_size, uint32_t phy_init_data_addr,
                                       uint32_t phy_init_data_size, uint32_t app_addr, uint32_t app_size);

}  // namespace burnkit
