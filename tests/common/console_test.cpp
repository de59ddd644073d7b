/*
 * Tests the console printing helpers. print must send text unchanged to the chosen stream and
 * nothing to the other. print_out text must have reached its descriptor by the time the call
 * returns. print_err text must follow stdout text still held in stdio. Lines printed from several
 * threads must not interleave. OnePipe points both descriptors at one non-blocking pipe, so their
 * combined order can be read back directly.
 */
#include "common/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixtures/captured_stdout.h"

namespace {

using common::ConsoleStream;

// Standard output and standard error both go to one pipe, read without any help from stdio.
class OnePipe {
public:
    OnePipe() {
        // Flushing first keeps output buffered before the redirect out of the pipe.
        std::fflush(nullptr);
        EXPECT_EQ(pipe(ends_), 0);
        // Non-blocking, so arrived() stops at an empty pipe instead of hanging.
        EXPECT_EQ(fcntl(ends_[0], F_SETFL, O_NONBLOCK), 0);
        // The original descriptors are duplicated so the destructor can put them back.
        saved_out_ = dup(STDOUT_FILENO);
        saved_err_ = dup(STDERR_FILENO);
        dup2(ends_[1], STDOUT_FILENO);
        dup2(ends_[1], STDERR_FILENO);
    }

    ~OnePipe() {
        // Flushing before restoring sends anything still buffered into the pipe, not to the
        // restored terminal.
        std::fflush(nullptr);
        dup2(saved_out_, STDOUT_FILENO);
        dup2(saved_err_, STDERR_FILENO);
        for (int fd : {saved_out_, saved_err_, ends_[0], ends_[1]}) close(fd);
    }

    // What has reached the pipe so far.
    std::string arrived() const {
        std::string text;
        char chunk[256];
        // The loop ends when read returns 0, or -1 once the non-blocking pipe is empty.
        ssize_t got = 0;
        while ((got = read(ends_[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
        return text;
    }

private:
    int ends_[2] = {-1, -1};
    int saved_out_ = -1;
    int saved_err_ = -1;
};

TEST(Console, EachTextReachesItsStreamByteForByte) {
    // Embedded NUL, non-ASCII text, brace and percent sequences and an empty string check that
    // print neither stops at NUL nor treats the text as a format.
    const std::string with_nul("a\0b\n", 4);
    const struct {
        ConsoleStream stream;
        std::string text;
    } cases[] = {
        {ConsoleStream::Out, "Serial port: /dev/ttyUSB0\nConnecting...\n\n"},
        {ConsoleStream::Out, "/dev/ttyUSB0更新成功！\n"},
        {ConsoleStream::Out, "100% {} %d %s\n"},
        {ConsoleStream::Out, with_nul},
        {ConsoleStream::Out, ""},
        {ConsoleStream::Err, "Failed to save config {}\n"},
        {ConsoleStream::Err, "no newline"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        common::print(c.stream, c.text);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing_support::captured_stdout();
        // The chosen stream must get the text byte for byte and the other stream nothing.
        EXPECT_EQ(c.stream == ConsoleStream::Out ? out : err, c.text);
        EXPECT_EQ(c.stream == ConsoleStream::Out ? err : out, "");
    }
}

TEST(Console, TextIsOutWhenThePrintReturnsAndErrorsFollowPendingOutput) {
    OnePipe pipe;
    // No flush is made here: the text must already be in the pipe when print_out returns.
    common::print_out("Using flash stub\n");
    EXPECT_EQ(pipe.arrived(), "Using flash stub\n");

    // fputs leaves this in stdio's buffer. The expected pipe contents put it before the warning,
    // so print_err has to flush pending output first.
    std::fputs("held by stdio, ", stdout);
    common::print_err("then the warning\n");
    EXPECT_EQ(pipe.arrived(), "held by stdio, then the warning\n");
}

TEST(Console, LinesOfConcurrentJobsStayWhole) {
    constexpr int THREADS = 4;
    constexpr int LINES = 200;
    testing::internal::CaptureStdout();
    {
        std::vector<std::jthread> jobs;
        for (int t = 0; t < THREADS; ++t) {
            jobs.emplace_back([t] {
                for (int i = 0; i < LINES; ++i) {
                    common::print_out("job " + std::to_string(t) + " line " + std::to_string(i) + " of the status\n");
                }
            });
        }
    }
    std::istringstream out(testing_support::captured_stdout());
    std::vector<int> next(THREADS, 0);
    std::string line;
    // Each line must parse and equal its own formatted text, and each job's indices must arrive as
    // 0, 1, 2 and so on. A torn or merged line fails the parse, the equality or the order.
    while (std::getline(out, line)) {
        int job = -1;
        int index = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "job %d line %d of the status", &job, &index), 2) << line;
        ASSERT_TRUE(job >= 0 && job < THREADS) << line;
        EXPECT_EQ(line, "job " + std::to_string(job) + " line " + std::to_string(index) + " of the status");
        EXPECT_EQ(index, next[static_cast<std::size_t>(job)]++) << line;
    }
    // Every job delivered all 200 of its lines.
    EXPECT_EQ(next, std::vector<int>(THREADS, LINES));
}

}  // namespace
