#pragma once

#include <string>
#include <utility>

#include "burnkit/cli/config/config.h"
#include "common/clock.h"
#include "serial/backend.h"

namespace tavrinfile {

// What every job kind works with: the port and version it was given, the current folder, the
// flasher configuration, and the backend and clock it reaches the device through.
struct JobContext {
    const std::string& dev;
    const std::string& ver;
    const std::string& folder;
    const burnkit::Config& config;
    serial::Backend& backend;
    common::Clock& clock;
};

// A file of the job's version folder, as text: the current folder, "/resources/esp/", the version, the name.
inline std::string version_file_path(const JobContext& job, const std::string& file_name) {
    return job.folder + "/resources/esp/" + job.ver + "/" + file_name;
}

// How a job kind ended: (failed, text).
using JobResult = std::pair<bool, std::string>;

inline const char* const RESULT_CONNECT_FAILED = "设备连接错误，请检查所选端口或设备连接状态：";
inline const char* const RESULT_OPEN_FAILED = "读取固件升级文件失败：";
inline const char* const RESULT_WRITE_FAILED = "刷机中出现错误：";
inline const char* const RESULT_SUCCESS = "刷机成功！";

}  // namespace tavrinfile
