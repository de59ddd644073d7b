// Host-side cost of a 4 MB compressed flash write, against the time its bytes take on the wire.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <vector>

#include "bench/firmware_bytes.h"
#include "bench/suite.h"
#include "bench/summary.h"
#include "tests/support/sim_chip/sim_board.h"

namespace {

using namespace burnkit;
using testing_support::SimBoard;

// 4 << 20 is 4,194,304 bytes of uncompressed firmware; the bytes that reach the wire after
// compression are counted separately.
constexpr std::size_t FIRMWARE_SIZE = 4 << 20;
constexpr double WIRE_BAUD = 380400;
// Each byte takes ten bit times on the line, so 1,000,000 wire bytes at WIRE_BAUD take 10,000,000
// / 380400 ≈ 26.3 s.
constexpr double BITS_PER_BYTE = 10;

// Counts CPU time of the calling thread only, so time the thread spends blocked does not count.
double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The simulated chip answers in the writing thread, so its decoding and flash writes count as
// host time here too: the figure errs on the high side.
void BM_WriteBinToFlash(benchmark::State& state) {
    const std::vector<uint8_t> image = bench::firmware_bytes(FIRMWARE_SIZE);
    uint64_t wire_bytes = 0;
    double cpu_seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SimBoard board(Chip::Esp32);
        uint64_t written = 0;
        // Stays off while connecting, so the handshake's bytes are left out and only the write's
        // bytes are summed.
        bool counting = false;
        auto flasher = board.connect(std::nullopt, false, {}, [&](std::span<const uint8_t> bytes) {
            if (counting) written += bytes.size();
        });
        if (!flasher) {
            state.SkipWithError(display_text(flasher.error()).c_str());
            break;
        }
        counting = true;
        state.ResumeTiming();

        const double started = thread_cpu_seconds();
        auto outcome = flasher->write_bin_to_flash(0, image);
        // Only write_bin_to_flash's CPU time is summed; board set-up and the checks run with the
        // timer paused.
        cpu_seconds += thread_cpu_seconds() - started;

        state.PauseTiming();
        if (!outcome) {
            state.SkipWithError(debug_text(outcome.error()).c_str());
            break;
        }
        // Each iteration overwrites the count, so the figure reported is that of the last
        // successful write.
        wire_bytes = written;
        state.ResumeTiming();
    }
    const double wire_seconds = static_cast<double>(wire_bytes) * BITS_PER_BYTE / WIRE_BAUD;
    state.counters["wire_bytes"] = static_cast<double>(wire_bytes);
    state.counters["wire_s"] = wire_seconds;
    state.counters["firmware_bytes"] = FIRMWARE_SIZE;
    // The CPU time is averaged over iterations, while wire_seconds is one write's. The percentage
    // is guarded against zero wire time, e.g. when no write succeeded.
    const double host_seconds = cpu_seconds / static_cast<double>(state.iterations());
    state.counters["host_cpu_s"] = host_seconds;
    state.counters["host_share_pct"] = wire_seconds > 0 ? host_seconds / wire_seconds * 100 : 0;
    bench::note("write.host_cpu_s", host_seconds);
    bench::note("write.wire_s", wire_seconds);
}

}  // namespace

namespace bench {

void register_flash_write_benchmarks(const Settings& settings) {
    benchmark::RegisterBenchmark("BM_WriteBinToFlash", BM_WriteBinToFlash)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(settings.once ? 1 : 3);
}

}  // namespace bench
