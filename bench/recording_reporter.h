#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/summary.h"

namespace bench {

// Google Benchmark's console report, keeping how each run ended for the suite's table.
class RecordingReporter final : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override;

    const std::vector<RunOutcome>& outcomes() const { return outcomes_; }

private:
    std::vector<RunOutcome> outcomes_;
};

}  // namespace bench
