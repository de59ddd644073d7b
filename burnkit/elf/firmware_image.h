#pragma once

#include <cstdint>

#include "burnkit/chips/chip.h"
#include "burnkit/elf/segment_sequence.h"

namespace burnkit {

// A firmware as the image formats read it; every sequence is fresh and borrows from the image.
class FirmwareImage {
public:
    virtual ~FirmwareImage() = default;

    virtual uint32_t entry() const = 0;
    // One segment per loadable section, in section order.
    virtual SegmentSequence segments() const = 0;
    // One segment per loadable program header, at its physical address, in header order.
    virtual SegmentSequence segments_with_load_addresses() const = 0;
    // The segments that start in one of the chip's flash-mapped ranges, and the others.
    virtual SegmentSequence rom_segments(Chip chip) const = 0;
    virtual SegmentSequence ram_segments(Chip chip) const = 0;
};

}  // namespace burnkit
