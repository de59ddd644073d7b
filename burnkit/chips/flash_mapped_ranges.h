#pragma once

#include <cstdint>
#include <span>

#include "burnkit/chips/chip.h"

namespace burnkit {

// A half-open address range [start, end).
struct AddressRange {
    uint32_t start = 0;
    uint32_t end = 0;

    bool contains(uint32_t addr) const { return start <= addr && addr < end; }
};

// The addresses at which the chip runs code or reads constants straight from flash.
std::span<const AddressRange> flash_mapped_ranges(Chip chip);

}  // namespace burnkit
