// The benchmark suite: Google Benchmark's own report on standard error, then the one table of
// figures on standard output.
#include <QApplication>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "bench/summary.h"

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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::ConsoleReporter report(::isatty(STDERR_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                               : benchmark::ConsoleReporter::OO_Tabular);
    report.SetOutputStream(&std::cerr);
    report.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&report);
    benchmark::Shutdown();
    bench::print_summary(table);
    std::fclose(table);
    return 0;
}
