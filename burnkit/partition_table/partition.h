#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "burnkit/types/partition_types.h"

namespace burnkit {

// One named region of the flash.
struct Partition {
    PartitionType ty = CoreType::App;
    SubType sub_type = AppType::Factory;
    uint32_t offset = 0;
    uint32_t size = 0;
    std::string name;
    bool encrypted = false;
    // The 1-based CSV line the entry came from; absent for binary tables and the default table.
    std::optional<std::size_t> line;

    bool operator==(const Partition&) const = default;
};

}  // namespace burnkit
