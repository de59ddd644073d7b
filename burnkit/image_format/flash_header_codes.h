#pragma once

#include <cstdint>

#include "burnkit/chips/chip.h"
#include "burnkit/errors/error.h"
#include "burnkit/types/flash_size.h"
#include "burnkit/types/image_options.h"

namespace burnkit {

// The low nibble of an image header's byte 3, or UnsupportedFlashFrequency.
Result<uint8_t> encode_flash_frequency(Chip chip, FlashFrequency frequency);
// The high nibble of an ESP-IDF image header's byte 3, or UnsupportedFlash with the size id.
Result<uint8_t> encode_flash_size(FlashSize size);
// The size code of an ESP8266 image header, or UnsupportedFlash with the size id.
Result<uint8_t> encode_esp8266_flash_size(FlashSize size);

}  // namespace burnkit
