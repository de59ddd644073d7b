/*
 * Writes an ELF program either into flash as a chip image or straight into RAM to run there. The
 * flash path parses the ELF, begins the flash target, reads the chip revision, builds the image
 * with it, and plans the write, all before the optional hook and before any segment is sent. The
 * RAM path sizes its blocks from the loader and refuses any ELF that has flash segments. Both
 * paths relabel target errors as flashing errors and finish with `complete`.
 */
#include "burnkit/flasher/flasher.h"

#include "burnkit/detect/chip_descriptions.h"
#include "burnkit/elf/elf_firmware_image.h"
#include "burnkit/flash_target/flash_target.h"
#include "burnkit/flash_target/ram.h"
#include "burnkit/flasher/write_plan.h"
#include "burnkit/image_format/get_flash_image.h"

namespace burnkit {

namespace {

// ELF parse failures become `Error::InvalidElf` carrying the parser's error.
Result<ElfFirmwareImage> parse_elf(std::span<const uint8_t> elf) {
    return ElfFirmwareImage::parse(elf).transform_error([](ElfError error) { return Error(Error::InvalidElf{error}); });
}

}  // namespace

Result<void> Flasher::load_elf_to_flash_with_format(std::span<const uint8_t> elf,
                                                    std::optional<std::vector<uint8_t>> bootloader,
                                                    std::optional<PartitionTable> partition_table,
                                                    std::optional<ImageFormatKind> format,
                                                    std::optional<FlashMode> mode, std::optional<FlashSize> size,
                                                    std::optional<FlashFrequency> frequency,
                                                    const BeforeWriting& before_writing) {
    auto image = parse_elf(elf);
    RETURN_IF_ERROR(image);

    // The target begins before the revision is read and before the image is built.
    auto target = flash_target_for(chip_, spi_params_, load_stub_, progress_ ? *progress_ : no_progress());
    auto begun = target->begin(connection_).transform_error(relabel_as_flashing);
    RETURN_IF_ERROR(begun);
    auto revision = chip_revision(chip_, connection_);
    RETURN_IF_ERROR(revision);

    // A given size replaces the detected one both in the image header and as the bound of the
    // plan, so a larger size can let through a write the detected flash would refuse.
    const FlashSize flash_size = size.value_or(flash_size_);
    auto flash_image = get_flash_image(*image, chip_, std::move(bootloader), std::move(partition_table), format,
                                       *revision, mode, flash_size, frequency, *bootloaders_);
    RETURN_IF_ERROR(flash_image);
    // A plan that does not fit or whose segments share a sector fails here, so `before_writing`
    // never runs for it.
    auto plan = plan_flash_write((*flash_image)->flash_segments(), flash_size);
    RETURN_IF_ERROR(plan);
    if (before_writing) {
        auto ready = before_writing();
        RETURN_IF_ERROR(ready);
    }
    // Segments are moved out of the plan in its ascending flash order, and the first failure stops
    // the write with later segments unsent.
    for (RomSegment& segment : *plan) {
        auto written = target->write_segment(connection_, std::move(segment)).transform_error(relabel_as_flashing);
        RETURN_IF_ERROR(written);
    }
    return target->complete(connection_, true).transform_error(relabel_as_flashing);
}

Result<void> Flasher::load_elf_to_ram(std::span<const uint8_t> elf) {
    auto image = parse_elf(elf);
    RETURN_IF_ERROR(image);

    // The RAM block size comes from the loader the link talks to.
    auto block_sizes = loader_block_sizes(chip_, connection_);
    RETURN_IF_ERROR(block_sizes);
    // The target is made with the ELF entry, where `complete` starts the program.
    auto target = chip_ram_target(chip_, image->entry(), block_sizes->ram);
    auto begun = target->begin(connection_).transform_error(relabel_as_flashing);
    RETURN_IF_ERROR(begun);

    // An ELF with even one flash segment is refused; this happens after `begin`, but before any
    // RAM segment is written.
    if (image->rom_segments(chip_).next()) return common::unexpected(Error(Error::ElfNotRamLoadable{}));
    // Each RAM segment is turned into a RomSegment and written in the order the image yields it.
    for (CodeSegment& segment : image->ram_segments(chip_)) {
        auto written =
            target->write_segment(connection_, to_rom_segment(std::move(segment))).transform_error(relabel_as_flashing);
        RETURN_IF_ERROR(written);
    }
    return target->complete(connection_, true).transform_error(relabel_as_flashing);
}

}  // namespace burnkit
