/*
 * Starts the write-bin job and, on each poll tick, copies the shared flash progress value into the
 * progress bar.
 */
#include <chrono>
#include <cmath>
#include <limits>

#include "burnkit/flash_target/flash_progress.h"
#include "src/handlers.h"
#include "src/main_window.h"
#include "src/update_jobs.h"

namespace {

constexpr std::chrono::milliseconds WRITE_BIN_POLL_INTERVAL{500};
// At 99.5 or more the bar shows 100, since truncation would leave it at 99.
constexpr double SUCCESS_THRESHOLD = 99.5;

// Clamps to the int range before converting, because casting NaN or an out-of-range double is
// undefined; NaN shows as 0 and, e.g., 42.7 becomes 42.
int bar_value(double progress) {
    if (std::isnan(progress)) return 0;
    if (progress >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (progress <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(progress);
}

}  // namespace

void on_write_bin_clicked(const std::shared_ptr<MainWindow>& window) {
    start_chosen_update_job(window, "writebin", WRITE_BIN_POLL_INTERVAL);
}

void on_progress_timeout(const std::shared_ptr<MainWindow>& window) {
    const double progress = burnkit::FLASH_PROGRESS.load(std::memory_order_relaxed);
    QProgressBar& bar = guarded(window->progress_bar);
    bar.setValue(bar_value(progress));
    // Success is announced when the job reports it, not by the value alone.
    if (progress >= SUCCESS_THRESHOLD) bar.setValue(100);
}
