#include <QApplication>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <set>

#include "src/main_window.h"
#include "tests/support/fixtures/message_boxes.h"
#include "tests/support/fixtures/paced_backend.h"
#include "tests/support/fixtures/scoped_env.h"
#include "tests/support/fixtures/working_folder.h"
#include "tests/support/sim_chip/sim_chip.h"
#include "tests/support/sim_device/sim_backend.h"

namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int BOARDS = 4;
constexpr int POOL_THREADS = 2;
// Over a second on the line at 380400 baud: long enough that a job waiting for another shows.
constexpr std::size_t IMAGE_SIZE = 48 * 1024;
constexpr int JOB_TIMEOUT_MS = 60000;

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// A station on the machine's clock: four boards on lines paced as real ones, written from the window
// with an executor of two threads, fewer than the jobs.
class ParallelJobsTest : public testing::Test {
protected:
    void SetUp() override {
        std::mt19937 random(7);
        std::string image(IMAGE_SIZE, '\0');
        for (char& byte : image) byte = static_cast<char>(random());  // incompressible: the line sets the pace
        // An application image for the ESP32: the image magic, and chip id 0 in bytes 12 and 13.
        image[0] = static_cast<char>(0xE9);
        image[12] = 0;
        image[13] = 0;
        folder.write_file("resources/esp/v1.0.0/firmware.bin", image);
        for (int i = 0; i < BOARDS; ++i) {
            SimChipOptions options;
            // A busy machine may pause a thread between two line changes.
            options.line_jitter = 400ms;
            sim.add_memory_board(port(i), SimDevice::company("SN:AA-S123-1-2-3\r\n", "FV:123\r\n"),
                                 std::make_shared<SimChip>(options));
        }
        QThreadPool::globalInstance()->setMaxThreadCount(POOL_THREADS);
        window = main_window_new(paced, common::system_clock());
        QTest::mouseClick(window->check_local_files_button.data(), Qt::LeftButton);
        window->versions_combo->setCurrentIndex(window->versions_combo->findText("v1.0.0"));
    }

    void TearDown() override {
        if (window) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return window->running_jobs == 0; }, JOB_TIMEOUT_MS));
        }
        QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
    }

    static std::string port(int i) { return "/dev/ttyUSB" + std::to_string(i); }

    Clock::duration timed_scan() {
        const auto started = Clock::now();
        QTest::mouseClick(window->scan_button.data(), Qt::LeftButton);
        return Clock::now() - started;
    }

    // The first opening of each port after `from`, by port name.
    std::map<std::string, LineUse> openings_since(std::size_t from) const {
        std::map<std::string, LineUse> first;
        const std::vector<LineUse> uses = paced.uses();
        for (std::size_t i = from; i < uses.size(); ++i) first.try_emplace(uses[i].port, uses[i]);
        return first;
    }

    WorkingFolder folder;
    ScopedEnv config_home{"XDG_CONFIG_HOME", (folder.path() / "config").string()};
    SimBackend sim{common::system_clock()};
    PacedBackend paced{sim, common::system_clock()};
    MessageBoxes boxes;
    std::shared_ptr<MainWindow> window;
};

TEST_F(ParallelJobsTest, EveryJobStartsAtOnceAndAScanNeverWaitsForThem) {
    QThreadPool& pool = *QThreadPool::globalInstance();
    ASSERT_TRUE(pool.waitForDone(JOB_TIMEOUT_MS));
    const int pool_threads_in_use = pool.activeThreadCount();
    const Clock::duration usual_scan = timed_scan();
    ASSERT_EQ(window->devices_combo->count(), BOARDS);

    const std::size_t before_jobs = paced.uses().size();
    std::map<std::string, Clock::time_point> clicked;
    for (int i = 0; i < BOARDS; ++i) {
        window->devices_combo->setCurrentIndex(window->devices_combo->findText(QString::fromStdString(port(i))));
        clicked[port(i)] = Clock::now();
        QTest::mouseClick(window->write_bin_button.data(), Qt::LeftButton);
    }
    // The scan's probes would take a board's port from a job that has not opened it yet.
    (void)QTest::qWaitFor([&] { return openings_since(before_jobs).size() == BOARDS; }, 1500);
    const Clock::duration scan_while_writing = timed_scan();
    ASSERT_TRUE(boxes.wait_for(BOARDS, JOB_TIMEOUT_MS));

    std::set<std::string> texts;
    for (const auto& box : boxes.shown()) texts.insert(box.text.toStdString());
    std::set<std::string> expected;
    for (int i = 0; i < BOARDS; ++i) expected.insert("Successfully!\nPort " + port(i) + ", version v1.0.0");
    EXPECT_EQ(texts, expected);
    const std::map<std::string, LineUse> jobs = openings_since(before_jobs);
    ASSERT_EQ(jobs.size(), static_cast<std::size_t>(BOARDS));
    Clock::time_point first_end = Clock::time_point::max();
    Clock::time_point last_end = Clock::time_point::min();
    for (const auto& [name, use] : jobs) {
        EXPECT_LT(seconds(use.opened - clicked[name]), 1.0) << name << " opened late";
        ASSERT_TRUE(use.closed.has_value()) << name;
        first_end = std::min(first_end, *use.closed);
        last_end = std::max(last_end, *use.closed);
        EXPECT_GT(seconds(*use.closed - use.opened), 1.0) << name << ": the write was too short to show a wait";
    }
    EXPECT_LT(seconds(last_end - first_end), 1.0) << "the jobs did not end together";
    EXPECT_LT(seconds(scan_while_writing - usual_scan), 0.5)
        << "usual scan " << seconds(usual_scan) << " s, while writing " << seconds(scan_while_writing) << " s";

    // Each job lent its executor thread to the pool while it waited; once the jobs ended, the pool
    // counts its threads in use as before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->running_jobs == 0; }, JOB_TIMEOUT_MS));
    ASSERT_TRUE(pool.waitForDone(JOB_TIMEOUT_MS));
    EXPECT_EQ(pool.activeThreadCount(), pool_threads_in_use);
}

}  // namespace
