// The benchmark suite: Google Benchmark's own report on standard error, then the one table of
// figures on standard output. Exits with 1 when a benchmark failed. With --once, every benchmark runs
// a single iteration of its smaller cases, to show that each still runs through.
#include <QApplication>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string_view>

#include "bench/recording_reporter.h"
#include "bench/suite.h"
#include "bench/summary.h"
#include "tests/support/fixtures/qt_leak_suppressions.h"

namespace {

// Whether the arguments hold `flag`; takes it out of them.
bool take_flag(int& argc, char** argv, std::string_view flag) {
    char** end = std::remove_if(argv + 1, argv + argc, [&](const char* arg) { return arg == flag; });
    const bool found = end != argv + argc;
    argc = static_cast<int>(end - argv);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    // The jobs' status lines go to standard output: they join the report on standard error, so that
    // standard output holds the table alone.
    const int table_fd = ::dup(STDOUT_FILENO);
    std::FILE* table = table_fd >= 0 ? ::fdopen(table_fd, "w") : nullptr;
    if (table == nullptr || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("bench: standard output");
        return 1;
    }
    // The window's jobs run offscreen; the scan, as in the program, on the main thread of the application.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const bench::Settings settings{.once = take_flag(argc, argv, "--once")};
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::register_esp_idf_image_benchmarks(settings);
    bench::register_flash_write_benchmarks(settings);
    bench::register_paced_station_write_benchmarks(settings);
    bench::register_scan_benchmarks(settings);
    bench::register_slip_benchmarks(settings);

    bench::RecordingReporter report(::isatty(STDERR_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                             : benchmark::ConsoleReporter::OO_Tabular);
    report.SetOutputStream(&std::cerr);
    report.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&report);
    benchmark::Shutdown();
    const bool whole = bench::print_summary(table, report.outcomes());
    std::fclose(table);
    return whole ? 0 : 1;
}
