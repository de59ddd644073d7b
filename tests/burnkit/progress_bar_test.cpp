/*
 * Tests the console progress bars using a fake clock and a temporary file. ProgressBar renders
 * elapsed time, a 40-cell bar, position over length and a message, writing to the file only when
 * constructed with the terminal flag set. SegmentProgressBar starts a new bar for each start call,
 * labelled with the segment address in hex. While writing, the label gains "writing chunks";
 * finishing fills the bar and leaves the bare address.
 */
#include "burnkit/cli/console/progress_bar.h"
#include "burnkit/cli/console/segment_progress_bar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/fixtures/fake_clock.h"

namespace {

using burnkit::ProgressBar;
using burnkit::SegmentProgressBar;

// Removes each escape sequence from "\x1b[" through the next 'm' or 'K', so "\x1b[36m##" becomes
// "##".
std::string strip_colours(std::string text) {
    for (std::size_t at; (at = text.find("\x1b[")) != std::string::npos;) {
        text.erase(at, text.find_first_of("mK", at) - at + 1);
    }
    return text;
}

// Flushing before rewinding puts buffered output in the file, so the read sees everything drawn so
// far.
std::string contents(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    return text;
}

TEST(ProgressBar, FollowsTheTemplate) {
    testing_support::FakeClock clock;
    std::FILE* out = std::tmpfile();
    // Length 4, with the terminal flag set so drawing reaches the file.
    ProgressBar bar(4, out, true, clock);
    bar.set_message("segment 0x10000 writing chunks");
    bar.inc(1);
    // 3725 seconds is 1 hour, 2 minutes and 5 seconds, rendered as [01:02:05].
    clock.advance(std::chrono::seconds(3725));
    // One of four steps fills 40 / 4 = 10 cells, followed by the '>' head and 29 dashes.
    EXPECT_EQ(strip_colours(bar.render()),
              "[01:02:05] ##########>----------------------------- "
              "      1/4       segment 0x10000 writing chunks");
    // Finishing moves the position to the full length and replaces the message.
    bar.finish_with_message("segment 0x10000");
    EXPECT_EQ(strip_colours(bar.render()),
              "[01:02:05] ######################################## "
              "      4/4       segment 0x10000");
    const std::string drawn = contents(out);
    EXPECT_NE(drawn.find("\x1b[36m"), std::string::npos);  // cyan filled part
    // Finishing ends the output with a line feed.
    EXPECT_EQ(drawn.back(), '\n');
    std::fclose(out);
}

TEST(ProgressBar, DrawsNothingWithoutATerminal) {
    testing_support::FakeClock clock;
    std::FILE* out = std::tmpfile();
    // Without the terminal flag nothing is written, yet the position still reaches the length when
    // the bar finishes.
    ProgressBar bar(2, out, false, clock);
    bar.inc(1);
    bar.finish_with_message("done");
    EXPECT_EQ(contents(out), "");
    EXPECT_EQ(bar.position(), 2u);
    std::fclose(out);
}

// The second bar finishes after one writing call and no advance, yet shows 3/3, since finishing
// fills it.
TEST(SegmentProgressBar, OneBarPerSegmentLabelledWithItsAddress) {
    testing_support::FakeClock clock;
    std::FILE* out = std::tmpfile();
    SegmentProgressBar progress(out, true, clock);
    progress.start(0x10000, 2);
    for (int block = 0; block < 2; ++block) {
        progress.writing();
        progress.advance();
    }
    progress.finish();
    progress.start(0x2A000, 3);
    progress.writing();
    progress.finish();

    const std::string drawn = strip_colours(contents(out));
    EXPECT_NE(drawn.find("      1/2       segment 0x10000 writing chunks"), std::string::npos);
    std::vector<std::string> last_drawings;
    // Each bar's redraws share one line, separated by carriage returns, so the text after the last
    // '\r' is its final drawing.
    for (std::size_t start = 0, end; (end = drawn.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = drawn.substr(start, end - start);
        last_drawings.push_back(line.substr(line.rfind('\r') + 1));
    }
    // The clock is never advanced, so both bars show zero elapsed time.
    const std::string full_bar = "[00:00:00] " + std::string(40, '#') + " ";
    EXPECT_EQ(last_drawings, (std::vector<std::string>{full_bar + "      2/2       segment 0x10000",
                                                       full_bar + "      3/3       segment 0x2A000"}));
    std::fclose(out);
}

}  // namespace
