#pragma once

#include <optional>

#include "burnkit/elf/firmware_image.h"
#include "burnkit/errors/error.h"
#include "burnkit/image_format/image_format.h"
#include "burnkit/types/flash_size.h"
#include "burnkit/types/image_options.h"

namespace burnkit {

// An ESP8266 firmware: its IROM sections as one block at their flash offset, and its RAM sections as
// a small image at flash offset 0.
class Esp8266Format final : public ImageFormat {
public:
    // Defaults: DIO, 4 MB, 40 MHz. Refuses sizes and frequencies without a header code and IROM
    // sections out of address order.
    static Result<Esp8266Format> create(const FirmwareImage& image, std::optional<FlashMode> mode,
                                        std::optional<FlashSize> size, std::optional<FlashFrequency> frequency);

    std::vector<RomSegment> flash_segments() const override;
    std::vector<RomSegment> ota_segments() const override;

private:
    Esp8266Format(std::optional<RomSegment> irom_data, RomSegment flash_segment)
        : irom_data_(std::move(irom_data)), flash_segment_(std::move(flash_segment)) {}

    std::optional<RomSegment> irom_data_;
    RomSegment flash_segment_;
};

}  // namespace burnkit
