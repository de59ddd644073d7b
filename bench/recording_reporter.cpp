/*
 * Records each run's name and, if it failed, its error message, then hands the runs to the console
 * report unchanged.
 */
#include "bench/recording_reporter.h"

namespace bench {

void RecordingReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        outcomes_.push_back(
            {run.benchmark_name(), run.error_occurred ? std::optional(run.error_message) : std::nullopt});
    }
    benchmark::ConsoleReporter::ReportRuns(runs);
}

}  // namespace bench
