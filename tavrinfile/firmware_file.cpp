/*
 * Loads firmware files from disk and turns every failure into plain text. The runnable variant
 * screens size, emptiness and chip image before the bytes go to a write.
 */
#include "tavrinfile/firmware_file.h"

#include <fmt/format.h>

#include "burnkit/cli/read_whole_file.h"
#include "tavrinfile/application_image_check.h"

namespace tavrinfile {

common::Result<std::vector<uint8_t>, std::string> read_runnable_firmware(const std::string& path, burnkit::Chip chip,
                                                                          burnkit::FlashSize flash, uint32_t addr) {
    auto file = burnkit::RegularFile::open(path);
    if (!file) return common::unexpected(std::move(file).error().text);
    const uint32_t flash_bytes = burnkit::flash_size_bytes(flash);
    // Computed so that an addr at or past the flash end gives 0 instead of an unsigned wraparound;
    // with flash_bytes 0x400000 and addr 0x10000, room is 0x3F0000.
    const uint64_t room = flash_bytes > addr ? flash_bytes - addr : 0;
    if (file->size() > room) {
        return common::unexpected(fmt::format("the file holds {} bytes, more than the {} bytes of the {} flash above 0x{:X}",
                                              file->size(), room, flash, addr));
    }
    auto content = file->read_start(static_cast<std::size_t>(file->size()));
    if (!content) return common::unexpected(std::move(content).error().text);
    // A zero-byte file passes the size test above, so emptiness is caught here, after the read.
    if (content->empty()) return common::unexpected(std::string("the file is empty"));
    if (auto fault = application_image_fault(chip, *content)) return common::unexpected(std::move(*fault));
    return std::move(*content);
}

common::Result<std::vector<uint8_t>, std::string> read_firmware(const std::string& path) {
    return burnkit::read_whole_file(path).transform_error([](serial::IoError error) { return std::move(error.text); });
}

}  // namespace tavrinfile
