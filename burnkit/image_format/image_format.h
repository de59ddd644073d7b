#pragma once

#include <vector>

#include "burnkit/flash_target/rom_segment.h"

namespace burnkit {

// A firmware laid out for flash; the segments it gives borrow from it and must not outlive it.
class ImageFormat {
public:
    virtual ~ImageFormat() = default;

    // Everything to write for a full flash, in writing order.
    virtual std::vector<RomSegment> flash_segments() const = 0;
    // The application image alone, for an over-the-air update.
    virtual std::vector<RomSegment> ota_segments() const = 0;
};

}  // namespace burnkit
