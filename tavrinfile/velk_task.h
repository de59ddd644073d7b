#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "serial/backend.h"
#include "common/clock.h"

namespace tavrinfile {

// Status values of an update job.
enum class VelkStatus : uint8_t { NotRun = 0, Failed = 1, Succeeded = 3 };

// One update job: writes version `ver` into the device on port `dev`.
class VelkTask {
public:
    // Copies the three texts; nothing has run yet.
    VelkTask(std::string dev, std::string ver, std::string job_kind);

    // Runs the job through the backend's ports, waiting on the clock; blocks for the whole job.
    // Returns (failed, text).
    std::pair<bool, std::string> run(serial::Backend& backend, common::Clock& clock);

    std::optional<std::string> message;
    std::string dev;
    std::string ver;
    std::string job_kind;
    std::optional<std::chrono::system_clock::time_point> finish_time;
    VelkStatus status = VelkStatus::NotRun;
};

}  // namespace tavrinfile
