#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "burnkit/chips/chip_facts.h"
#include "burnkit/elf/code_segment.h"
#include "burnkit/elf/firmware_image.h"
#include "burnkit/errors/error.h"
#include "burnkit/image_format/builtin_bootloaders.h"
#include "burnkit/image_format/image_format.h"
#include "burnkit/partition_table/partition_table.h"
#include "burnkit/types/flash_size.h"
#include "burnkit/types/image_options.h"

namespace burnkit {

// An ESP-IDF application image with its second-stage bootloader and partition table.
class Esp32BootloaderFormat final : public ImageFormat {
public:
    // Prints the size line on standard output. Without a bootloader the chip's built-in one (from
    // `bootloaders`) is used, without a table the default one for the flash size.
    static Result<Esp32BootloaderFormat> create(const FirmwareImage& image, Chip chip, const ImageParams& params,
                                                std::optional<PartitionTable> partition_table,
                                                std::optional<std::vector<uint8_t>> bootloader,
                                                std::optional<FlashMode> mode, std::optional<FlashSize> size,
                                                std::optional<FlashFrequency> frequency,
                                                const BootloaderTable& bootloaders = builtin_bootloader_table());

    // Bootloader, partition table, application.
    std::vector<RomSegment> flash_segments() const override;
    // The application alone.
    std::vector<RomSegment> ota_segments() const override;

private:
    Esp32BootloaderFormat(const ImageParams& params, CowBytes bootloader, std::vector<uint8_t> partition_table,
                          RomSegment flash_segment)
        : params_(params),
          bootloader_(std::move(bootloader)),
          partition_table_(std::move(partition_table)),
          flash_segment_(std::move(flash_segment)) {}

    ImageParams params_;
    CowBytes bootloader_;
    // The table's binary form, made once so that a table that cannot be written fails the build.
    std::vector<uint8_t> partition_table_;
    RomSegment flash_segment_;
};

// Sorted by address (stable), neighbours that touch joined.
std::vector<CodeSegment> merge_adjacent_segments(std::vector<CodeSegment> segments);

// Appends one segment record (address, length padded to 4, data, padding); gives the new checksum.
uint8_t save_segment(std::vector<uint8_t>& image, const CodeSegment& segment, uint8_t checksum);

}  // namespace burnkit
