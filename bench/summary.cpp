/*
 * Collects the figures that benchmarks note under string keys into one process-wide map, guarded
 * by a mutex, and later turns them into the Markdown table. print_summary walks a fixed list of
 * rows, matches each row to the reported runs by name, then looks up the row's figure and its
 * reference figure. Every note must therefore happen before print_summary, which main calls after
 * all benchmarks have run. A failed run is reported under its row or, if no row names it, at the
 * end.
 */
#include "bench/summary.h"

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <fmt/format.h>

namespace bench {

namespace {

std::mutex& figures_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, double>& figures() {
    static std::map<std::string, double> noted;
    return noted;
}

// Takes the lock only for the lookup and returns the value, not a reference into the map.
std::optional<double> figure(const std::string& key) {
    std::lock_guard lock(figures_mutex());
    auto found = figures().find(key);
    if (found == figures().end()) return std::nullopt;
    return found->second;
}

// How a row sets its figure against the reference.
enum class Comparison { Percent, Difference, Times };

struct Row {
    std::string measure;
    std::string benchmark;  // the name of the runs that note its figure, up to their parameters
    std::string key;
    std::string unit;
    std::string reference;  // what the figure is set against, with {} for its value
    std::string reference_key;
    Comparison comparison;
};

// Three significant digits, without an exponent for large figures.
std::string shown(double value) { return value >= 1000 ? fmt::format("{:.0f}", value) : fmt::format("{:.3g}", value); }

// For value 50 and reference 200: Percent gives "25.00 %", Difference with unit MB/s gives
// "-150.00 MB/s", and Times gives "0.25 ×".
std::string compared(Comparison comparison, double value, double reference, const std::string& unit) {
    switch (comparison) {
        case Comparison::Percent: return fmt::format("{:.2f} %", value / reference * 100);
        case Comparison::Difference: return fmt::format("{:+.2f} {}", value - reference, unit);
        case Comparison::Times: return fmt::format("{:.2f} ×", value / reference);
    }
    return {};
}

std::vector<Row> rows() {
    std::vector<Row> table = {
        {"host CPU of a 4 MB compressed write", "BM_WriteBinToFlash", "write.host_cpu_s", "s",
         "its wire time at 380400 baud, {} s", "write.wire_s", Comparison::Percent},
        {"ESP-IDF image build from a 3 MB ELF", "BM_EspIdfImage", "image.esp_idf_mbps", "MB/s",
         "SHA-256 of the same bytes, {} MB/s", "image.sha256_mbps", Comparison::Percent},
        {"SLIP encode", "BM_SlipEncode", "slip.encode_mbps", "MB/s", "memcpy of the same bytes, {} MB/s",
         "memcpy_mbps", Comparison::Percent},
        {"SLIP decode", "BM_SlipDecode", "slip.decode_mbps", "MB/s", "memcpy of the same bytes, {} MB/s",
         "memcpy_mbps", Comparison::Percent},
    };
    // These names must match the ones register_scan_benchmarks gives, including the adapter
    // suffix.
    for (const char* adapter : {"CP2102", "CH340"}) {
        table.push_back({fmt::format("scan, per silent port ({})", adapter),
                         fmt::format("BM_ScanSilentPorts/{}", adapter), fmt::format("scan.{}.per_port_ms", adapter),
                         "ms", "the adapter's read time-out, {} ms", fmt::format("scan.{}.timeout_ms", adapter),
                         Comparison::Difference});
    }
    // Under --once the 16-board case is not registered, so it has no run, and print_summary leaves
    // its row out.
    for (int boards : {1, 4, 16}) {
        table.push_back({fmt::format("line-paced write from the window, {} board{}", boards, boards == 1 ? "" : "s"),
                         fmt::format("BM_PacedStationWrite/boards:{}", boards), fmt::format("paced.{}.wall_s", boards),
                         "s", "one board, {} s", "paced.1.wall_s", Comparison::Times});
    }
    return table;
}

bool measures(const RunOutcome& run, const Row& row) {
    // The "/" keeps a row for BM_SlipEncode from matching a run named BM_SlipEncodeX, while a run
    // with a parameter or option after the name still matches.
    return run.name == row.benchmark || run.name.starts_with(row.benchmark + "/");
}

// A job's text may run over lines; a table cell may not.
std::string one_line(const std::string& text) {
    std::string line;
    // For example, "a\nb" becomes "a; b".
    for (char c : text) line += c == '\n' ? std::string("; ") : std::string(1, c);
    return line;
}

}  // namespace

void note(const std::string& key, double value) {
    std::lock_guard lock(figures_mutex());
    figures()[key] = value;
}

bool print_summary(std::FILE* out, const std::vector<RunOutcome>& runs) {
    fmt::print(out, "| measure | figure | against | ratio |\n|---|---|---|---|\n");
    bool whole = true;
    auto not_measured = [&](const std::string& measure, const std::string& why) {
        fmt::print(out, "| {} | not measured | {} | |\n", measure, why);
        whole = false;
    };
    std::vector<bool> told(runs.size(), false);  // failed runs that a row has named
    for (const Row& row : rows()) {
        const RunOutcome* ran = nullptr;
        const RunOutcome* failed = nullptr;
        // When several runs match, ran ends as the last of them and failed as the first failed
        // one; every failed match is marked told.
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (!measures(runs[i], row)) continue;
            ran = &runs[i];
            if (runs[i].error) {
                if (!failed) failed = &runs[i];
                told[i] = true;
            }
        }
        // A row with no matching run in the report is skipped without marking the table
        // incomplete.
        if (!ran) continue;
        if (failed) {
            not_measured(row.measure, fmt::format("{} failed: {}", failed->name, one_line(*failed->error)));
            continue;
        }
        const std::optional<double> value = figure(row.key);
        if (!value) {
            not_measured(row.measure, fmt::format("{} noted no figure", ran->name));
            continue;
        }
        const std::optional<double> reference = figure(row.reference_key);
        const std::string against = reference ? fmt::format(fmt::runtime(row.reference), shown(*reference)) : "";
        // A missing reference leaves both against and ratio empty; a zero reference leaves only
        // the ratio empty, which avoids division by zero.
        const std::string ratio = reference && *reference != 0 ? compared(row.comparison, *value, *reference, row.unit) : "";
        fmt::print(out, "| {} | {} {} | {} | {} |\n", row.measure, shown(*value), row.unit, against, ratio);
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Failures that no row covered, each reported once under the run's own name.
        if (runs[i].error && !told[i]) not_measured(runs[i].name, "failed: " + one_line(*runs[i].error));
    }
    std::fflush(out);
    return whole;
}

}  // namespace bench
