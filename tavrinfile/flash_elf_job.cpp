/*
 * Runs the "flash" job: it connects over the job's port, shows the board, reads the version's ELF
 * file and hands it to the image builder and writer. Each failure returns (true, prefix plus
 * text), and the prefix tells connect, read and write failures apart. A board that cannot be
 * described ends the program through broken_assumption instead of returning a result.
 */
#include "tavrinfile/flash_elf_job.h"

#include <filesystem>
#include <optional>

#include "burnkit/cli/flash_elf_image.h"
#include "burnkit/errors/report.h"
#include "common/broken_assumption.h"
#include "tavrinfile/firmware_file.h"
#include "tavrinfile/job_connect.h"

namespace tavrinfile {

namespace {

// The request of a "flash" job: the built-in bootloader, the default partition table, the
// ESP-IDF image format, and the header values found while connecting.
struct FlashElfRequest {
    std::filesystem::path elf_path;
    burnkit::ConnectRequest connect_request;
    std::optional<std::filesystem::path> bootloader_path;
    std::optional<std::filesystem::path> partition_table_path;
    std::optional<burnkit::ImageFormatKind> format_kind = burnkit::ImageFormatKind::Bootloader;
    std::optional<burnkit::FlashMode> flash_mode;
    std::optional<burnkit::FlashSize> flash_size;
    std::optional<burnkit::FlashFrequency> flash_freq;
    bool erase_otadata = false;
};

}  // namespace

JobResult flash_elf_job(const JobContext& job) {
    FlashElfRequest request;
    request.elf_path = version_file_path(job, "firmware.elf");
    request.connect_request = job_connect_request(job.dev);

    auto flasher = connect_job(job, request.connect_request);
    if (!flasher) return {true, RESULT_CONNECT_FAILED + burnkit::display_text(flasher.error())};

    // The board is shown before the ELF is read, so a missing file still leaves the chip type in
    // the output ahead of the failure.
    if (auto shown = flasher->board_info(); !shown) {
        common::broken_assumption("the board information cannot be read: " + burnkit::display_text(shown.error()));
    }

    const std::string elf_path = request.elf_path.string();
    auto elf = read_firmware(elf_path);
    // Read failures carry the system's text, then a comma and the full path that was tried.
    if (!elf) return {true, RESULT_OPEN_FAILED + elf.error() + "," + elf_path};

    auto flashed = burnkit::flash_elf_image(*flasher, *elf, request.bootloader_path, request.partition_table_path,
                                            request.format_kind, request.flash_mode, request.flash_size,
                                            request.flash_freq, request.erase_otadata);
    if (!flashed) return {true, RESULT_WRITE_FAILED + burnkit::display_text(flashed.error())};
    return {false, RESULT_SUCCESS};
}

}  // namespace tavrinfile
