#pragma once

#include <memory>

struct MainWindow;

// The window's event handlers; each runs on the main thread with the shared window state.
void on_check_local_files_clicked(const std::shared_ptr<MainWindow>& window);
void on_flash_clicked(const std::shared_ptr<MainWindow>& window);
void on_write_bin_clicked(const std::shared_ptr<MainWindow>& window);
void on_scan_clicked(const std::shared_ptr<MainWindow>& window);
void on_progress_timeout(const std::shared_ptr<MainWindow>& window);
void on_combo_index_changed(void* slot_data);

// The trampolines: upgrade the slot's weak reference for one call of the handler.
void check_local_files_clicked_slot(void* slot_data);
void flash_clicked_slot(void* slot_data);
void write_bin_clicked_slot(void* slot_data);
void scan_clicked_slot(void* slot_data);
void progress_timeout_slot(void* slot_data);

// Releases a slot's weak reference and its cell.
void slot_data_drop(void* slot_data);
