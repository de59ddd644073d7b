#pragma once

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "burnkit/flash_target/flash_progress.h"
#include "src/handlers.h"
#include "src/main_window.h"
#include "tests/support/fixtures/fake_clock.h"
#include "tests/support/fixtures/message_boxes.h"
#include "tests/support/fixtures/scoped_env.h"
#include "tests/support/fixtures/working_folder.h"
#include "tests/support/sim_chip/sim_chip.h"
#include "tests/support/sim_device/sim_backend.h"

namespace app_tests {

using namespace testing_support;

inline constexpr const char* PORT = "/dev/ttyUSB7";
inline constexpr int JOB_TIMEOUT_MS = 90000;

// An application image for the ESP32: the image magic 0xE9 first and chip id 0 in bytes 12 and 13.
inline std::string esp32_application(std::string bytes) {
    bytes[0] = static_cast<char>(0xE9);
    bytes[12] = 0;
    bytes[13] = 0;
    return bytes;
}

inline std::string firmware(std::size_t size, unsigned seed) {
    // Machine-code-like: short repeated patterns mixed with noise, so zlib has something to do.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(random() % 4 == 0 ? random() : (i * 7) % 64);
    }
    return esp32_application(std::move(bytes));
}

// The line that a result box adds below its text: which board and which version it is about.
inline std::string naming(const std::string& port, const std::string& version) {
    return "\nPort " + port + ", version " + version;
}

// The window, a working folder with two versions, and one of the company's boards on a serial line, all
// on the fake clock; the jobs still run on their own threads.
class UpdateJobTest : public testing::Test {
protected:
    explicit UpdateJobTest(bool real_clock = false)
        : clock(real_clock ? common::system_clock() : fake_clock), real_clock_(real_clock) {}

    void SetUp() override { burnkit::FLASH_PROGRESS.store(99.7); }  // as an earlier write leaves it

    // No job may outlive the backend, the clock and the chip it uses.
    void TearDown() override {
        release_jobs();
        if (window) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return window->running_jobs == 0; }, JOB_TIMEOUT_MS));
        }
    }

    void add_board(burnkit::Chip chip_type, bool silent = false, std::vector<SimFault> faults = {},
                   uint32_t loader_baud = 115200) {
        chip = add_board_on(PORT, chip_type, silent, std::move(faults), loader_baud);
    }

    // A further board, on its own port.
    std::shared_ptr<SimChip> add_board_on(const std::string& port, burnkit::Chip chip_type, bool silent = false,
                                          std::vector<SimFault> faults = {}, uint32_t loader_baud = 115200) {
        SimChipOptions options;
        options.chip = chip_type;
        options.silent = silent;
        options.faults = std::move(faults);
        options.baud = loader_baud;
        // On the real clock a busy test machine may pause a thread between two line changes.
        if (real_clock_) options.line_jitter = std::chrono::milliseconds(400);
        auto board = std::make_shared<SimChip>(options);
        backend.add_memory_board(port, SimDevice::company("SN:AA-S123-1-2-3\r\n", "FV:123\r\n"), board);
        return board;
    }

    void open_window_and_choose(const char* version) { open_window_and_choose(version, backend); }

    // The same with the window's ports opened through `ports`, which lives as long as the fixture.
    void open_window_and_choose(const char* version, serial::Backend& ports) {
        window = main_window_new(ports, clock);
        QTest::mouseClick(window->check_local_files_button.data(), Qt::LeftButton);
        window->versions_combo->setCurrentIndex(window->versions_combo->findText(version));
        window->devices_combo->setCurrentIndex(window->devices_combo->findText(PORT));
        ASSERT_EQ(window->devices_combo->currentText(), PORT);
    }

    void click_write_bin() { QTest::mouseClick(window->write_bin_button.data(), Qt::LeftButton); }

    void choose(const std::string& port, const std::string& version) {
        window->devices_combo->setCurrentIndex(window->devices_combo->findText(QString::fromStdString(port)));
        window->versions_combo->setCurrentIndex(window->versions_combo->findText(QString::fromStdString(version)));
    }

    // The boxes shown so far: text, then title.
    std::map<std::string, std::string> shown_texts() const {
        std::map<std::string, std::string> texts;
        for (const auto& box : boxes.shown()) texts[box.text.toStdString()] = box.title.toStdString();
        return texts;
    }

    // Jobs started from now on stop before opening their port until release_jobs().
    void hold_jobs() {
        backend.on_open([gate = gate_.get_future().share()](const std::string&) { gate.wait(); });
    }

    void release_jobs() {
        if (released_) return;
        released_ = true;
        gate_.set_value();
    }

    std::string flash_at_firmware_offset(std::size_t size) const {
        const auto bytes = chip->flash(0x10000, size);
        return std::string(bytes.begin(), bytes.end());
    }

    WorkingFolder folder;
    ScopedEnv config_home{"XDG_CONFIG_HOME", (folder.path() / "config").string()};
    std::string image = firmware(150 * 1024, 1);
    FakeClock fake_clock;
    common::Clock& clock;
    SimBackend backend{clock};
    std::shared_ptr<SimChip> chip;
    MessageBoxes boxes;
    std::shared_ptr<MainWindow> window;

    void write_versions() {
        folder.write_file("resources/esp/v1.0.0/firmware.bin", image);
        folder.write_file("resources/esp/v2.0.0/firmware.bin", firmware(4096, 2));
    }

private:
    bool real_clock_;
    std::promise<void> gate_;
    bool released_ = false;
};

}  // namespace app_tests
