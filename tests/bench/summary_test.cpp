/*
 * Checks that bench::print_summary turns a list of benchmark run outcomes into a markdown table,
 * and reports whether that table is whole. The figures come from bench::note calls made once in
 * the process, so every case reads the same four noted figures. Each case lists the runs in the
 * order the harness would report them. Each case gives the rows expected after the fixed header,
 * and whether the table counts as whole. A table stops being whole when any run failed or noted no
 * figure.
 */
#include <gtest/gtest.h>

#include <stdio.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/summary.h"

namespace {

// The table print_summary writes for `runs`, and whether it called the table whole.
std::pair<std::string, bool> table_for(const std::vector<bench::RunOutcome>& runs) {
    // open_memstream writes into a growing heap buffer; text and size hold the final bytes only
    // after fclose flushes the stream, which is why the string is built after the close.
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    const bool whole = bench::print_summary(out, runs);
    std::fclose(out);
    std::string table(text, size);
    // The stream's buffer belongs to the caller once closed, so it is freed here after being
    // copied into `table`.
    std::free(text);
    return {table, whole};
}

// Every table starts with these two lines, even when every row is left out.
const std::string HEADER = "| measure | figure | against | ratio |\n|---|---|---|---|\n";

// One scenario: the runs handed over, the rows expected after HEADER, and whether print_summary
// should call the table whole.
struct Case {
    const char* name;
    std::vector<bench::RunOutcome> runs;
    std::string rows;
    bool whole;
};

TEST(BenchSummary, EachBenchmarkThatDidNotRunThroughIsNamedWithWhyAndTheTableIsNotWhole) {
    // The figures are the process's: SLIP decode and 16 boards never get one.
    bench::note("memcpy_mbps", 1000);
    // Against the 1000 MB/s memcpy figure this gives the "25.00 %" ratio in the SLIP encode row.
    bench::note("slip.encode_mbps", 250);
    bench::note("paced.1.wall_s", 3);
    // The 4-board figure is noted but never shown: its run fails in the second case, and a failed
    // run prints "not measured" in place of 3.3 s.
    bench::note("paced.4.wall_s", 3.3);
    // The first case's memcpy run has a figure but no row of its own, so only SLIP encode is
    // printed, and the table stays whole.
    const Case cases[] = {
        {"every benchmark that ran noted its figure; the rows of those that did not run are left out",
         {{"BM_Memcpy/iterations:1"}, {"BM_SlipEncode/iterations:1"}},
         "| SLIP encode | 250 MB/s | memcpy of the same bytes, 1000 MB/s | 25.00 % |\n", true},
        {"a row's benchmark failed, with a text of two lines",
         {{"BM_PacedStationWrite/boards:1/iterations:1/real_time"},
          {"BM_PacedStationWrite/boards:4/iterations:1/real_time",
           "a board's write failed: refused\nPort /dev/ttyUSB0, version v1.0.0"}},
         "| line-paced write from the window, 1 board | 3 s | one board, 3 s | 1.00 × |\n"
         "| line-paced write from the window, 4 boards | not measured | "
         "BM_PacedStationWrite/boards:4/iterations:1/real_time failed: a board's write failed: refused; "
         "Port /dev/ttyUSB0, version v1.0.0 | |\n",
         false},
        {"a benchmark without a row of its own failed",
         {{"BM_Memcpy/iterations:1", "out of memory"}, {"BM_SlipEncode/iterations:1"}},
         "| SLIP encode | 250 MB/s | memcpy of the same bytes, 1000 MB/s | 25.00 % |\n"
         "| BM_Memcpy/iterations:1 | not measured | failed: out of memory | |\n",
         false},
        {"a benchmark ran and noted no figure", {{"BM_SlipDecode"}},
         "| SLIP decode | not measured | BM_SlipDecode noted no figure | |\n", false},
        {"16 boards is not the row of 1 board", {{"BM_PacedStationWrite/boards:16/real_time"}},
         "| line-paced write from the window, 16 boards | not measured | "
         "BM_PacedStationWrite/boards:16/real_time noted no figure | |\n",
         false},
    };
    // Each case builds a fresh table from the same noted figures, so the order of the cases does
    // not matter.
    for (const Case& c : cases) {
        // Failure messages carry the case's name, so a failing row can be traced to its case.
        SCOPED_TRACE(c.name);
        const auto [table, whole] = table_for(c.runs);
        EXPECT_EQ(table, HEADER + c.rows);
        EXPECT_EQ(whole, c.whole);
    }
}

}  // namespace
