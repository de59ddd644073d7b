#pragma once

#include <cstdint>

#include "burnkit/elf/code_segment.h"
#include "burnkit/elf/firmware_image.h"
#include "burnkit/errors/error.h"
#include "burnkit/image_format/image_format.h"

namespace burnkit {

// A firmware as one flat block at flash offset 0, booted by the ROM without a second-stage bootloader.
class Esp32DirectBootFormat final : public ImageFormat {
public:
    // The load segments placed at their offsets in the first 4 MB; InvalidDirectBootBinary when the
    // block is long enough to hold the magic at the offset and does not.
    static Result<Esp32DirectBootFormat> create(const FirmwareImage& image, uint32_t magic_offset);

    std::vector<RomSegment> flash_segments() const override;
    std::vector<RomSegment> ota_segments() const override;

private:
    explicit Esp32DirectBootFormat(CodeSegment segment) : segment_(std::move(segment)) {}

    CodeSegment segment_;
};

}  // namespace burnkit
