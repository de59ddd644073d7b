#include "tavrinfile/write_bin_job.h"

#include "burnkit/errors/report.h"
#include "tavrinfile/firmware_file.h"
#include "tavrinfile/job_connect.h"

namespace tavrinfile {

namespace {

constexpr uint32_t FIRMWARE_ADDRESS = 0x10000;

// The request and file of a "writebin" job.
struct WriteBinRequest {
    burnkit::ConnectRequest connect_request;
    std::string bin_path;
    uint32_t addr = FIRMWARE_ADDRESS;
};

}  // namespace

JobResult write_bin_job(const JobContext& job) {
    WriteBinRequest request;
    request.connect_request = job_connect_request(job.dev);
    request.bin_path = version_file_path(job, "firmware.bin");

    auto flasher = connect_job(job, request.connect_request);
    if (!flasher) return {true, RESULT_CONNECT_FAILED + burnkit::display_text(flasher.error())};

    // Checked before anything on the chip is erased: a file that cannot run there would leave it unbootable.
    auto content = read_runnable_firmware(request.bin_path, flasher->chip(), flasher->flash_size(), request.addr);
    if (!content) return {true, RESULT_OPEN_FAILED + content.error() + "," + request.bin_path};
    auto written = flasher->write_bin_to_flash(request.addr, *content);
    if (!written) return {true, RESULT_WRITE_FAILED + burnkit::debug_text(written.error())};
    return {false, RESULT_SUCCESS};
}

}  // namespace tavrinfile
