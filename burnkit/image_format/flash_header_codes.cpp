/*
 * Maps flash sizes and frequencies to the codes of an image header's byte 3. Frequencies are
 * looked up in the chip's own table. Sizes go through the ESP-IDF or the ESP8266 size table, and a
 * size without a code becomes UnsupportedFlash carrying the size's numeric id.
 */
#include "burnkit/image_format/flash_header_codes.h"

#include <algorithm>

#include "burnkit/chips/chip_facts.h"

namespace burnkit {

namespace {

Result<uint8_t> size_code_or_error(FlashSize size, std::optional<uint8_t> code) {
    if (!code) return common::unexpected(Error(Error::UnsupportedFlash{FlashDetectError{static_cast<uint8_t>(size)}}));
    return *code;
}

}  // namespace

Result<uint8_t> encode_flash_frequency(Chip chip, FlashFrequency frequency) {
    const auto codes = chip_facts(chip).frequency_codes;
    // The first entry with the frequency wins; a chip whose table lacks it gets
    // UnsupportedFlashFrequency.
    const auto found =
        std::find_if(codes.begin(), codes.end(), [&](const FrequencyCode& c) { return c.frequency == frequency; });
    if (found == codes.end()) return common::unexpected(Error(Error::UnsupportedFlashFrequency{chip, frequency}));
    return found->code;
}

Result<uint8_t> encode_flash_size(FlashSize size) { return size_code_or_error(size, esp_idf_size_code(size)); }

Result<uint8_t> encode_esp8266_flash_size(FlashSize size) {
    return size_code_or_error(size, esp8266_size_code(size));
}

}  // namespace burnkit
