/*
 * Chooses and builds the image format for a chip and returns it behind the ImageFormat interface.
 * The requested kind, Bootloader by default, must be among the chip's formats. DirectBoot is also
 * refused below the chip's minimum revision. Otherwise, chips without image params get the ESP8266
 * format and the rest get the ESP32 bootloader format.
 */
#include "burnkit/image_format/get_flash_image.h"

#include <algorithm>

#include "burnkit/chips/chip_facts.h"
#include "burnkit/image_format/esp32_bootloader_format.h"
#include "burnkit/image_format/esp32_direct_boot_format.h"
#include "burnkit/image_format/esp8266_format.h"

namespace burnkit {

namespace {

template <class Format>
Result<std::unique_ptr<ImageFormat>> boxed(Result<Format> format) {
    // Moves a built format into a unique_ptr and passes an error through unchanged.
    return std::move(format).transform(
        [](Format built) -> std::unique_ptr<ImageFormat> { return std::make_unique<Format>(std::move(built)); });
}

Error unsupported(ImageFormatKind kind, Chip chip, std::optional<uint32_t> revision) {
    return Error::UnsupportedImageFormat{UnsupportedImageFormatError{kind, chip, revision}};
}

}  // namespace

Result<std::unique_ptr<ImageFormat>> get_flash_image(
    const FirmwareImage& image, Chip chip, std::optional<std::vector<uint8_t>> bootloader,
    std::optional<PartitionTable> partition_table, std::optional<ImageFormatKind> format,
    std::optional<uint32_t> revision, std::optional<FlashMode> mode, std::optional<FlashSize> size,
    std::optional<FlashFrequency> frequency, const BootloaderTable& bootloaders) {
    const ImageFormatKind kind = format.value_or(ImageFormatKind::Bootloader);
    const ChipFacts& facts = chip_facts(chip);
    if (std::find(facts.image_formats.begin(), facts.image_formats.end(), kind) == facts.image_formats.end()) {
        return common::unexpected(unsupported(kind, chip, std::nullopt));
    }
    if (kind == ImageFormatKind::DirectBoot) {
        // An unknown revision, or a chip with no minimum, is allowed.
        if (facts.direct_boot_min_revision && revision && *revision < *facts.direct_boot_min_revision) {
            return common::unexpected(unsupported(kind, chip, revision));
        }
        // Offset 0 when the chip names none.
        return boxed(Esp32DirectBootFormat::create(image, facts.direct_boot_magic_offset.value_or(0)));
    }
    // Chips without image params get the ESP8266 layout, which ignores the given bootloader and
    // partition table.
    if (!facts.image_params) return boxed(Esp8266Format::create(image, mode, size, frequency));
    return boxed(Esp32BootloaderFormat::create(image, chip, *facts.image_params, std::move(partition_table),
                                               std::move(bootloader), mode, size, frequency, bootloaders));
}

}  // namespace burnkit
