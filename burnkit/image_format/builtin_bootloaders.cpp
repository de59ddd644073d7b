/*
 * Looks a chip's built-in second-stage bootloader up in a table and reports a chip with an empty
 * entry as missing program data.
 */
#include "burnkit/image_format/builtin_bootloaders.h"

namespace burnkit {

common::Result<std::span<const uint8_t>, MissingProgramData> builtin_bootloader(Chip chip,
                                                                                const BootloaderTable& table) {
    // `at` throws `std::out_of_range` for an index past the table, and an empty span means this
    // build has no bootloader for the chip.
    const std::span<const uint8_t> image = table.at(static_cast<std::size_t>(chip));
    if (image.empty()) return common::unexpected(MissingProgramData{chip, "second-stage bootloader"});
    return image;
}

}  // namespace burnkit
