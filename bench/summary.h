#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// A figure a benchmark measured, under a fixed key; a later run of the same key replaces it.
void note(const std::string& key, double value);

// Runs the work once per iteration and notes its rate in MB/s of `bytes` per run under `key`, from
// the time it measured itself, as the library's counters are only computed after the run.
template <class Work>
void measure_rate(benchmark::State& state, const std::string& key, std::size_t bytes, Work work) {
    double seconds = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        work();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    if (seconds > 0) note(key, static_cast<double>(state.iterations()) * static_cast<double>(bytes) / seconds / 1e6);
}

// How one run of a benchmark ended.
struct RunOutcome {
    std::string name;                                 // as Google Benchmark's report names the run
    std::optional<std::string> error = std::nullopt;  // why it failed; nothing when it ran through
};

// The one table of the suite, in Markdown, from the figures noted. A row whose benchmark did not run
// is left out. A row whose benchmark failed or noted no figure says "not measured" and why, and so
// does a row for each other failed run; then the table is not whole, and this returns false.
bool print_summary(std::FILE* out, const std::vector<RunOutcome>& runs);

}  // namespace bench
