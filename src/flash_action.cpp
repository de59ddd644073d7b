/*
 * A flash click starts the chosen update job named "flash" with a 10 ms poll interval.
 */
#include <chrono>

#include "src/handlers.h"
#include "src/update_jobs.h"

namespace {

constexpr std::chrono::milliseconds FLASH_POLL_INTERVAL{10};

}  // namespace

void on_flash_clicked(const std::shared_ptr<MainWindow>& window) {
    start_chosen_update_job(window, "flash", FLASH_POLL_INTERVAL);
}
