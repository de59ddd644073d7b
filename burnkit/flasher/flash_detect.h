#pragma once

#include "burnkit/chips/chip.h"
#include "burnkit/errors/error.h"
#include "burnkit/types/flash_size.h"
#include "burnkit/protocol/spi_attach_params.h"

namespace burnkit {

class LoaderConnection;

// The flash found: the pin set it answered on and its size.
struct DetectedFlash {
    SpiAttachParams spi_params;
    FlashSize size = FlashSize::Flash4Mb;
};

// Tries the default flash pins, then (6, 17, 8, 11, 16): attaches the flash and reads its
// identification. An unknown size id is warned about on standard error and taken as 4MB; no answer
// on any pin set is FlashConnect.
Result<DetectedFlash> detect_flash(LoaderConnection& link, Chip chip, bool load_stub);

}  // namespace burnkit
