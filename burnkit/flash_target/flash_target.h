#pragma once

#include <memory>

#include "burnkit/chips/chip.h"
#include "burnkit/errors/error.h"
#include "burnkit/flash_target/rom_segment.h"
#include "burnkit/flash_target/write_progress.h"
#include "burnkit/protocol/spi_attach_params.h"

namespace burnkit {

class LoaderConnection;

// Writes segments into one kind of memory through the loader: begin once, write_segment per
// segment, complete once.
class FlashTarget {
public:
    virtual ~FlashTarget() = default;

    virtual Result<void> begin(LoaderConnection& link) = 0;
    virtual Result<void> write_segment(LoaderConnection& link, RomSegment segment) = 0;
    // With reboot, also leaves the loader (flash) or starts the program (RAM).
    virtual Result<void> complete(LoaderConnection& link, bool reboot) = 0;
};

// The chip's flash target: plain writes on the ESP8266, compressed writes on the ESP32 family; it
// tells `progress` about each segment's blocks.
std::unique_ptr<FlashTarget> flash_target_for(Chip chip, SpiAttachParams spi_params, bool load_stub,
                                              WriteProgress& progress);

// Resets the chip out of the loader into its application; a line failure is a Connection error.
Result<void> reset_into_application(LoaderConnection& link);

}  // namespace burnkit
