#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include "tavrindevice/device/conn_adapter.h"
#include "tests/support/sim_device/sim_backend.h"

namespace {

constexpr int PORTS = 16;

// A scan of silent ports on pseudo-terminals through the real Qt serial code: each port costs one
// open, one write, one read that waits out the adapter's read time-out, and one close.
void BM_ScanSilentPorts(benchmark::State& state) {
    const auto vid = static_cast<uint16_t>(state.range(0));
    const auto pid = static_cast<uint16_t>(state.range(1));
    testing_support::SimBackend backend;
    for (int i = 0; i < PORTS; ++i) backend.add_pty_device(testing_support::SimDevice::silent(), testing_support::usb_ids(vid, pid));
    for (auto _ : state) {
        auto found = tavrindevice::scan_devices(backend, "$SN\n", {"?FV\n", "$FV\n"}, std::chrono::seconds(1));
        if (found.size() != PORTS) state.SkipWithError("a silent port is missing from the scan");
        benchmark::DoNotOptimize(found);
    }
    state.counters["per_port"] = benchmark::Counter(
        PORTS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

// 60 ms adapters, then the 25 ms CH340 (1A86:7523).
BENCHMARK(BM_ScanSilentPorts)
    ->ArgNames({"vid", "pid"})
    ->Args({0x10C4, 0xEA60})
    ->Args({0x1A86, 0x7523})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

// The program scans on the main thread of a Qt application; so does the benchmark.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
