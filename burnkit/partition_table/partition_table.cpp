/*
 * Builds the default three-entry table: the NVS and PHY-init data partitions, then the factory
 * app, at the addresses and sizes the caller gives. Each entry is unencrypted and has no source
 * line, so partition_table_validate, which checks only entries with a line, skips all three.
 */
#include "burnkit/partition_table/partition_table.h"

namespace burnkit {

PartitionTable default_partition_table(uint32_t nvs_addr, uint32_t nvs_size, uint32_t phy_init_data_addr,
                                       uint32_t phy_init_data_size, uint32_t app_addr, uint32_t app_size) {
    return {{
        {CoreType::Data, DataType::Nvs, nvs_addr, nvs_size, "nvs", false, std::nullopt},
        {CoreType::Data, DataType::Phy, phy_init_data_addr, phy_init_data_size, "phy_init", false, std::nullopt},
        {CoreType::App, AppType::Factory, app_addr, app_size, "factory", false, std::nullopt},
    }};
}

}  // namespace burnkit
