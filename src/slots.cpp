/*
 * Turns the C-style slot callbacks into calls of the window's click, timer and combo handlers.
 * Each slot's data is a heap-allocated weak reference to the window. Every slot locks that
 * reference, skips the call once the window is gone, and ends the program if a broken assumption
 * escapes a handler. slot_data_drop frees the weak reference when its slot object is destroyed.
 */
#include <memory>

#include <fmt/format.h>

#include "common/console.h"

#include "src/handlers.h"
#include "src/main_window.h"

namespace {

using WeakWindow = std::weak_ptr<MainWindow>;

void call_with_window(void* slot_data, void (*handler)(const std::shared_ptr<MainWindow>&)) {
    std::shared_ptr<MainWindow> window = static_cast<WeakWindow*>(slot_data)->lock();
    if (!window) return;
    try {
        handler(window);
    } catch (const common::BrokenAssumption& error) {
        common::end_program_on(error);
    }
}

}  // namespace

void check_local_files_clicked_slot(void* slot_data) { call_with_window(slot_data, on_check_local_files_clicked); }
void flash_clicked_slot(void* slot_data) { call_with_window(slot_data, on_flash_clicked); }
void write_bin_clicked_slot(void* slot_data) { call_with_window(slot_data, on_write_bin_clicked); }
void scan_clicked_slot(void* slot_data) { call_with_window(slot_data, on_scan_clicked); }
void progress_timeout_slot(void* slot_data) { call_with_window(slot_data, on_progress_timeout); }

void on_combo_index_changed(void* slot_data) {
    call_with_window(slot_data, [](const std::shared_ptr<MainWindow>& window) {
        common::print_out(fmt::format("{}\n", guarded(window->devices_combo).currentIndex()));
    });
}

void slot_data_drop(void* slot_data) { delete static_cast<WeakWindow*>(slot_data); }
