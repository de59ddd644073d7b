#pragma once

#include "burnkit/flash_target/flash_target.h"
#include "burnkit/flash_target/write_progress.h"

namespace burnkit {

// Flash of the ESP8266: plain 1 KiB blocks, the last one filled up with 0xFF.
class Esp8266Target final : public FlashTarget {
public:
    // Tells `progress` about each segment's blocks; `load_stub`: the flasher stub serves the writes.
    Esp8266Target(bool load_stub, WriteProgress& progress) : load_stub_(load_stub), progress_(progress) {}

    Result<void> begin(LoaderConnection& link) override;
    Result<void> write_segment(LoaderConnection& link, RomSegment segment) override;
    Result<void> complete(LoaderConnection& link, bool reboot) override;

private:
    bool load_stub_;
    WriteProgress& progress_;
};

// Enables the ESP8266's flash with an empty FlashBegin under the current time-out.
Result<void> enable_esp8266_flash(LoaderConnection& link);

// The erase size that the ROM's FlashBegin announces for `length` bytes at `addr`: the ROM erases
// more than it is asked to, so the announced size is cut down to make what it erases cover every
// sector the bytes touch.
uint32_t esp8266_erase_size(uint32_t addr, uint32_t length);

}  // namespace burnkit
