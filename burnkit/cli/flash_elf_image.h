#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "burnkit/errors/report.h"
#include "burnkit/flasher/flasher.h"
#include "burnkit/types/flash_size.h"
#include "burnkit/types/image_options.h"

namespace burnkit {

// Writes the firmware of an ELF file into the connected chip, with an optional bootloader file, an
// optional partition-table file (binary or CSV) and an optional erase of its otadata partition, made
// once the image is built; prints a completion line on success.
ReportResult<void> flash_elf_image(Flasher& flasher, std::span<const uint8_t> elf,
                                   std::optional<std::filesystem::path> bootloader,
                                   std::optional<std::filesystem::path> partition_table,
                                   std::optional<ImageFormatKind> format, std::optional<FlashMode> mode,
                                   std::optional<FlashSize> size, std::optional<FlashFrequency> frequency,
                                   bool erase_otadata);

}  // namespace burnkit
