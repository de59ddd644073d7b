#pragma once

#include "burnkit/flash_target/flash_target.h"
#include "burnkit/flash_target/write_progress.h"

namespace burnkit {

// Flash of the ESP32 family: each segment goes out as one zlib stream in compressed blocks.
class Esp32Target final : public FlashTarget {
public:
    // Tells `progress` about each segment's blocks.
    Esp32Target(SpiAttachParams spi_params, Chip chip, bool load_stub, WriteProgress& progress)
        : spi_params_(spi_params), chip_(chip), load_stub_(load_stub), progress_(progress) {}

    Result<void> begin(LoaderConnection& link) override;
    Result<void> write_segment(LoaderConnection& link, RomSegment segment) override;
    Result<void> complete(LoaderConnection& link, bool reboot) override;

private:
    SpiAttachParams spi_params_;
    Chip chip_;
    bool load_stub_;
    WriteProgress& progress_;
};

// Attaches the SPI flash on these pins under a 3 s time-out, in the stub's form when the stub runs.
Result<void> attach_flash(LoaderConnection& link, SpiAttachParams spi_params, bool load_stub);

}  // namespace burnkit
