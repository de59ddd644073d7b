#pragma once

#include <benchmark/benchmark.h>

namespace bench {

// How much of each benchmark a run of the suite takes.
struct Settings {
    // Each benchmark for a single iteration of its smaller cases: shows that its whole path still
    // runs, and measures nothing.
    bool once = false;

    // A benchmark left to its own length in a full run, cut to a single iteration in a run once.
    benchmark::internal::Benchmark* sized(benchmark::internal::Benchmark* benchmark) const {
        return once ? benchmark->Iterations(1) : benchmark;
    }
};

// The suite's benchmarks, one call per file.
void register_esp_idf_image_benchmarks(const Settings& settings);
void register_flash_write_benchmarks(const Settings& settings);
void register_paced_station_write_benchmarks(const Settings& settings);
void register_scan_benchmarks(const Settings& settings);
void register_slip_benchmarks(const Settings& settings);

}  // namespace bench
