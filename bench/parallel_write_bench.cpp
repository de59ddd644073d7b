// A station writing several boards at once from the window, on lines paced at their baud rate:
// the wall time of n boards against that of one.
#include <QTest>
#include <benchmark/benchmark.h>

#include <chrono>
#include <set>
#include <string>

#include <fmt/format.h>

#include "bench/application_image.h"
#include "bench/firmware_bytes.h"
#include "bench/suite.h"
#include "bench/summary.h"
#include "common/result.h"
#include "src/main_window.h"
#include "tests/support/fixtures/message_boxes.h"
#include "tests/support/fixtures/paced_backend.h"
#include "tests/support/fixtures/scoped_env.h"
#include "tests/support/fixtures/working_folder.h"
#include "tests/support/sim_chip/sim_chip.h"
#include "tests/support/sim_device/sim_backend.h"

namespace {

using namespace testing_support;

// The code of each image: small enough to keep the suite short, large enough that the line, not the
// set-up, sets the time.
constexpr std::size_t CODE_SIZE = 128 * 1024;
constexpr int JOB_TIMEOUT_MS = 600000;

std::string port(int i) { return "/dev/ttyUSB" + std::to_string(i); }

// The boards' writes, from the clicks to the last job's end; or why they did not all succeed.
common::Result<double, std::string> paced_station_write(int boards) {
    WorkingFolder folder;
    ScopedEnv config_home{"XDG_CONFIG_HOME", (folder.path() / "config").string()};
    SimChipOptions options;
    // A busy machine may pause a thread between two line changes.
    options.line_jitter = std::chrono::milliseconds(400);
    const auto image = bench::application_image(options.chip, bench::firmware_bytes(CODE_SIZE));
    if (!image) return common::unexpected("no firmware.bin: " + image.error());
    folder.write_file("resources/esp/v1.0.0/firmware.bin", std::string(image->begin(), image->end()));
    SimBackend sim{common::system_clock()};
    for (int i = 0; i < boards; ++i) {
        sim.add_memory_board(port(i), SimDevice::company("SN:AA-S123-1-2-3\r\n", "FV:123\r\n"),
                             std::make_shared<SimChip>(options));
    }
    PacedBackend paced{sim, common::system_clock()};
    MessageBoxes boxes;
    std::shared_ptr<MainWindow> window = main_window_new(paced, common::system_clock());
    QTest::mouseClick(window->check_local_files_button.data(), Qt::LeftButton);
    window->versions_combo->setCurrentIndex(window->versions_combo->findText("v1.0.0"));

    const auto started = std::chrono::steady_clock::now();
    std::multiset<std::string> successes;
    for (int i = 0; i < boards; ++i) {
        window->devices_combo->setCurrentIndex(window->devices_combo->findText(QString::fromStdString(port(i))));
        QTest::mouseClick(window->write_bin_button.data(), Qt::LeftButton);
        successes.insert("Successfully!\nPort " + port(i) + ", version v1.0.0");
    }
    const bool ended = QTest::qWaitFor([&] { return window->running_jobs == 0; }, JOB_TIMEOUT_MS);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!ended) return common::unexpected(fmt::format("the jobs did not end within {} s", JOB_TIMEOUT_MS / 1000));
    (void)boxes.wait_for(static_cast<std::size_t>(boards), 1000);
    std::multiset<std::string> shown;
    for (const auto& box : boxes.shown()) shown.insert(box.text.toStdString());
    if (shown != successes) {
        for (const std::string& text : shown) {
            if (!successes.contains(text)) return common::unexpected("a board's write failed: " + text);
        }
        return common::unexpected(fmt::format("{} result boxes for {} boards", shown.size(), boards));
    }
    return seconds;
}

void BM_PacedStationWrite(benchmark::State& state) {
    const int boards = static_cast<int>(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        const auto wall = paced_station_write(boards);
        if (!wall) {
            state.SkipWithError(wall.error().c_str());
            return;
        }
        seconds += *wall;
    }
    bench::note("paced." + std::to_string(boards) + ".wall_s", seconds / static_cast<double>(state.iterations()));
}

}  // namespace

namespace bench {

void register_paced_station_write_benchmarks(const Settings& settings) {
    auto* station = benchmark::RegisterBenchmark("BM_PacedStationWrite", BM_PacedStationWrite)
                        ->ArgName("boards")
                        ->Arg(1)
                        ->Arg(4)
                        ->Iterations(1)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
    if (!settings.once) station->Arg(16);
}

}  // namespace bench
