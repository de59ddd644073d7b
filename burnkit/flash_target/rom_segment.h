#pragma once

#include <cstdint>

#include "burnkit/flash_target/cow_bytes.h"

namespace burnkit {

// Bytes bound for one address of flash (an offset) or RAM.
struct RomSegment {
    uint32_t addr = 0;
    CowBytes data;
};

}  // namespace burnkit
