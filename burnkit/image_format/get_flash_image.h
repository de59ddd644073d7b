#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "burnkit/chips/chip.h"
#include "burnkit/elf/firmware_image.h"
#include "burnkit/errors/error.h"
#include "burnkit/image_format/builtin_bootloaders.h"
#include "burnkit/image_format/image_format.h"
#include "burnkit/partition_table/partition_table.h"
#include "burnkit/types/flash_size.h"
#include "burnkit/types/image_options.h"

namespace burnkit {

// Builds the image format asked for (the bootloader format when none is), or refuses one the chip,
// or this revision of it, cannot boot.
Result<std::unique_ptr<ImageFormat>> get_flash_image(const FirmwareImage& image, Chip chip,
                                                     std::optional<std::vector<uint8_t>> bootloader,
                                                     std::optional<PartitionTable> partition_table,
                                                     std::optional<ImageFormatKind> format,
                                                     std::optional<uint32_t> revision, std::optional<FlashMode> mode,
                                                     std::optional<FlashSize> size,
                                                     std::optional<FlashFrequency> frequency,
                                                     const BootloaderTable& bootloaders = builtin_bootloader_table());

}  // namespace burnkit
