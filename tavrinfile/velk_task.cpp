#include "tavrinfile/velk_task.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include <fmt/format.h>

#include "burnkit/cli/config/config.h"
#include "burnkit/cli/connect.h"
#include "burnkit/cli/console/terminal_prompt.h"
#include "burnkit/flasher/flasher.h"
#include "burnkit/errors/report.h"
#include "common/broken_assumption.h"
#include "common/console.h"
#include "common/debug_quote.h"
#include "common/utf8.h"

namespace tavrinfile {

namespace {

constexpr uint32_t FIRMWARE_ADDRESS = 0x10000;
constexpr uint32_t WRITE_BAUD = 380400;

const char* const RESULT_UNKNOWN_KIND = "执行异常！";
const char* const RESULT_CONNECT_FAILED = "设备连接错误，请检查所选端口或设备连接状态：";
const char* const RESULT_OPEN_FAILED = "读取固件升级文件失败：";
const char* const RESULT_WRITE_FAILED = "刷机中出现错误：";
const char* const RESULT_SUCCESS = "刷机成功！";

// The request and file of a "writebin" job.
struct WriteBinRequest {
    burnkit::ConnectRequest connect_request;
    std::string bin_path;
    uint32_t addr = FIRMWARE_ADDRESS;
};

std::string current_folder() {
    std::error_code ec;
    const std::string folder = std::filesystem::current_path(ec).string();
    common::assume(!ec, "the current folder cannot be read");
    common::assume(common::is_utf8(folder), "the current folder is not valid Unicode");
    return folder;
}

std::vector<uint8_t> read_whole(std::ifstream& file, const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    common::assume(!ec, "the firmware file's size cannot be read");
    std::vector<uint8_t> content(size);
    file.read(reinterpret_cast<char*>(content.data()), static_cast<std::streamsize>(size));
    common::assume(file.gcount() == static_cast<std::streamsize>(size), "the firmware file cannot be read");
    return content;
}

std::pair<bool, std::string> write_bin(const std::string& dev, const std::string& ver, const std::string& folder,
                                       const burnkit::Config& config, serial::Backend& backend,
                                       common::Clock& clock) {
    WriteBinRequest request;
    request.connect_request.port = dev;
    request.connect_request.flash_baud = WRITE_BAUD;
    request.connect_request.second_baud = WRITE_BAUD;
    request.connect_request.load_stub = false;
    request.bin_path = folder + "/resources/esp/" + ver + "/firmware.bin";

    // The job always names its port, so the console chooser never asks anything.
    burnkit::TerminalPrompt prompt;
    auto flasher = burnkit::connect(request.connect_request, config, backend, prompt, clock);
    if (!flasher) return {true, RESULT_CONNECT_FAILED + burnkit::display_text(flasher.error())};

    errno = 0;
    std::ifstream file(request.bin_path, std::ios::binary);
    if (!file) {
        const int error = errno != 0 ? errno : ENOENT;
        const std::string reason = std::error_code(error, std::generic_category()).message();
        return {true, RESULT_OPEN_FAILED + reason + "," + request.bin_path};
    }
    const std::vector<uint8_t> content = read_whole(file, request.bin_path);
    auto written = flasher->write_bin_to_flash(request.addr, content);
    if (!written) return {true, RESULT_WRITE_FAILED + burnkit::debug_text(written.error())};
    return {false, RESULT_SUCCESS};
}

}  // namespace

VelkTask::VelkTask(std::string dev_, std::string ver_, std::string job_kind_)
    : dev(std::move(dev_)), ver(std::move(ver_)), job_kind(std::move(job_kind_)) {}

std::pair<bool, std::string> VelkTask::run(serial::Backend& backend, common::Clock& clock) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    common::print_out(fmt::format("dev:{},ver:{},begin update:{}\n", dev, ver, static_cast<int64_t>(seconds)));

    std::pair<bool, std::string> result{true, RESULT_UNKNOWN_KIND};
    auto config = burnkit::Config::load();
    if (!config) common::broken_assumption("the flasher configuration cannot be read: " + burnkit::display_text(config.error()));
    const std::string folder = current_folder();

    if (job_kind == "writebin") result = write_bin(dev, ver, folder, *config, backend, clock);

    if (result.first) {
        status = VelkStatus::Failed;
        message = result.second;
        common::print_out(fmt::format("{}更新失败:Some({})\n", dev, common::debug_quote(*message)));
    } else {
        status = VelkStatus::Succeeded;
        finish_time = std::chrono::system_clock::now();
        common::print_out(fmt::format("{}更新成功！\n", dev));
    }
    return result;
}

}  // namespace tavrinfile
