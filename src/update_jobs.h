#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "common/clock.h"
#include "serial/backend.h"

struct MainWindow;

// What a finished update job reports to the window, and for which port and version.
struct JobOutcome {
    bool failed = true;
    std::string text;
    std::string dev;
    std::string ver;
};

// Shows the bar, polls the progress at `interval` and runs an update job of `job_kind` for the
// port `dev` and version `ver` off the main thread, on the window's backend and clock; its outcome
// comes back to the window.
void start_update_job(const std::shared_ptr<MainWindow>& window, std::string dev, std::string ver,
                      std::string job_kind, std::chrono::milliseconds interval);

// Starts a job for the chosen version and device, after asking for whichever of the two is missing.
void start_chosen_update_job(const std::shared_ptr<MainWindow>& window, std::string job_kind,
                             std::chrono::milliseconds interval);

// Body of a job's worker thread: runs the job and says how it ended, also after a broken assumption
// or any other exception.
JobOutcome run_update_job(const std::string& dev, const std::string& ver, const std::string& job_kind,
                          serial::Backend& backend, common::Clock& clock);

// On the main thread, once per job: announces the outcome with its port and version; the poll ends with
// the last running job.
void on_job_finished(const std::shared_ptr<MainWindow>& window, const JobOutcome& outcome);
