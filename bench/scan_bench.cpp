// A scan's cost per silent port, against the adapter's read time-out that each probe waits out.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/suite.h"
#include "bench/summary.h"
#include "tavrindevice/device/conn_adapter.h"
#include "tavrindevice/device/conn_usb_adapter.h"
#include "tests/support/sim_device/sim_backend.h"

namespace {

constexpr int PORTS = 16;

// Silent ports on pseudo-terminals through the real Qt serial code: each costs one open, one write,
// one read that waits out the adapter's read time-out, and one close.
void BM_ScanSilentPorts(benchmark::State& state, const std::string& adapter, uint16_t vid, uint16_t pid) {
    testing_support::SimBackend backend;
    for (int i = 0; i < PORTS; ++i) {
        backend.add_pty_device(testing_support::SimDevice::silent(), testing_support::usb_ids(vid, pid));
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        auto found = tavrindevice::scan_devices(backend, "$SN\n", {"?FV\n", "$FV\n"}, std::chrono::seconds(1));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (found.size() != PORTS) state.SkipWithError("a silent port is missing from the scan");
        benchmark::DoNotOptimize(found);
    }
    state.counters["per_port"] = benchmark::Counter(
        PORTS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    const double per_port_ms = seconds * 1000 / static_cast<double>(state.iterations()) / PORTS;
    bench::note("scan." + adapter + ".per_port_ms", per_port_ms);
    bench::note("scan." + adapter + ".timeout_ms",
                static_cast<double>(tavrindevice::read_timeout_for(vid, pid).count()));
}

struct Adapter {
    const char* name;
    uint16_t vid;
    uint16_t pid;
};

}  // namespace

namespace bench {

void register_scan_benchmarks(const Settings& settings) {
    // A 60 ms adapter, then the 25 ms CH340.
    for (const Adapter& adapter : {Adapter{"CP2102", 0x10C4, 0xEA60}, Adapter{"CH340", 0x1A86, 0x7523}}) {
        auto* scan = benchmark::RegisterBenchmark((std::string("BM_ScanSilentPorts/") + adapter.name).c_str(),
                                                  BM_ScanSilentPorts, std::string(adapter.name), adapter.vid,
                                                  adapter.pid)
                         ->Unit(benchmark::kMillisecond)
                         ->UseRealTime();
        if (!settings.once) scan->MinTime(3.0);
        settings.sized(scan);
    }
}

}  // namespace bench
