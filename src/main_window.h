#pragma once

#include <QComboBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "common/broken_assumption.h"
#include "common/clock.h"
#include "serial/backend.h"
#include "tavrindevice/device/device_info.h"

// The window state, shared by reference counting; the slot objects hold weak references to it.
// Qt objects are held through guarded pointers; on destruction those still alive without a parent
// are deleted, in field order.
struct MainWindow {
    QPointer<QWidget> widget;
    QPointer<QPushButton> check_local_files_button;
    QPointer<QPushButton> flash_button;
    QPointer<QPushButton> write_bin_button;
    QPointer<QPushButton> scan_button;
    QPointer<QComboBox> devices_combo;
    QPointer<QComboBox> versions_combo;
    QPointer<QProgressBar> progress_bar;
    std::map<std::string, tavrindevice::DeviceInfo> devices;
    QPointer<QTimer> progress_timer;
    // Where the window finds serial ports: the machine's, or simulated ones in tests.
    serial::Backend* backend = nullptr;
    // The waits and instants of the window's update jobs: the machine's clock, or a fake one in tests.
    common::Clock* clock = nullptr;
    // Update jobs started and not yet reported back; the window stays open while any runs.
    int running_jobs = 0;

    MainWindow() = default;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    ~MainWindow();
};

// Builds the window, runs the initial device-list fill, shows it and connects the handlers. Both the
// backend and the clock must outlive the window.
std::shared_ptr<MainWindow> main_window_new(serial::Backend& backend, common::Clock& clock);

// A guarded object of the window; a deleted one is a broken assumption.
template <class T>
T& guarded(const QPointer<T>& pointer) {
    common::assume(!pointer.isNull(), "a window object was used after it was deleted");
    return *pointer;
}
