#pragma once

#include <vector>

#include "burnkit/errors/error.h"
#include "burnkit/flash_target/rom_segment.h"
#include "burnkit/types/flash_size.h"

namespace burnkit {

// The segments of one flash write in the order to send them: ascending by flash offset, so that no
// erase, the ROM's extra sectors included, runs over bytes the write already wrote. Refused, before
// anything is sent, when two segments share a sector or one does not fit the flash.
Result<std::vector<RomSegment>> plan_flash_write(std::vector<RomSegment> segments, FlashSize flash_size);

}  // namespace burnkit
