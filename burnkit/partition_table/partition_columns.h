#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "burnkit/types/partition_types.h"
#include "common/result.h"

namespace burnkit {

// One CSV record read by position: name, type, subtype, offset, size, flags.
struct DeserializedPartition {
    std::string name;
    PartitionType ty = CoreType::App;
    SubType sub_type = AppType::Factory;
    std::optional<uint32_t> offset;
    uint32_t size = 0;
    bool encrypted = false;
};

// The column readers' message for a subtype that is no known name and no prefixed number.
inline constexpr std::string_view UNKNOWN_SUB_TYPE_MESSAGE = "data did not match any variant of untagged enum SubType";

// Reads the columns in order; the first that fails gives its reader's message. Fields after the sixth are
// ignored.
common::Result<DeserializedPartition, std::string> deserialize_partition(std::span<const std::string> fields);

}  // namespace burnkit
