/*
 * Runs one update job from end to end: it prints a start line, loads the flasher configuration and
 * the current folder, dispatches on job_kind to the flash or writebin job, then records the
 * outcome on the task and prints it. Failures to read the configuration or the folder end the
 * program through assume or broken_assumption instead of becoming a result.
 */
#include "tavrinfile/velk_task.h"

#include <filesystem>

#include <fmt/format.h>

#include "burnkit/cli/config/config.h"
#include "burnkit/errors/report.h"
#include "common/broken_assumption.h"
#include "common/console.h"
#include "common/debug_quote.h"
#include "common/utf8.h"
#include "tavrinfile/flash_elf_job.h"
#include "tavrinfile/job_context.h"
#include "tavrinfile/write_bin_job.h"

namespace tavrinfile {

namespace {

const char* const RESULT_UNKNOWN_KIND = "执行异常！";

std::string current_folder() {
    std::error_code ec;
    const std::string folder = std::filesystem::current_path(ec).string();
    common::assume(!ec, "the current folder cannot be read");
    common::assume(common::is_utf8(folder), "the current folder is not valid Unicode");
    return folder;
}

}  // namespace

VelkTask::VelkTask(std::string dev_, std::string ver_, std::string job_kind_)
    : dev(std::move(dev_)), ver(std::move(ver_)), job_kind(std::move(job_kind_)) {}

std::pair<bool, std::string> VelkTask::run(serial::Backend& backend, common::Clock& clock) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    common::print_out(fmt::format("dev:{},ver:{},begin update:{}\n", dev, ver, static_cast<int64_t>(seconds)));

    // A job_kind that matches neither name keeps this failure, so the task ends Failed with this
    // text.
    std::pair<bool, std::string> result{true, RESULT_UNKNOWN_KIND};
    auto config = burnkit::Config::load();
    if (!config) common::broken_assumption("the flasher configuration cannot be read: " + burnkit::display_text(config.error()));
    const std::string folder = current_folder();

    // The context holds references to the task's strings and to these locals, so it must not
    // outlive this call.
    const JobContext job{dev, ver, folder, *config, backend, clock};
    if (job_kind == "flash") result = flash_elf_job(job);
    if (job_kind == "writebin") result = write_bin_job(job);

    if (result.first) {
        status = VelkStatus::Failed;
        message = result.second;
        common::print_out(fmt::format("{}更新失败:Some({})\n", dev, common::debug_quote(*message)));
    } else {
        status = VelkStatus::Succeeded;
        // Only success sets finish_time, and message keeps whatever it held before.
        finish_time = std::chrono::system_clock::now();
        common::print_out(fmt::format("{}更新成功！\n", dev));
    }
    return result;
}

}  // namespace tavrinfile
