/*
 * Runs TerminalPrompt on the slave side of a pseudo-terminal while the test types keys ahead on
 * the master side. It checks confirm answers, select navigation and Ctrl-C, and that each prompt
 * puts the terminal mode back. A pipe pair shows that every prompt fails when no terminal is
 * present.
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "burnkit/cli/console/terminal_prompt.h"
#include "tests/support/fixtures/pty.h"

namespace {

using burnkit::TerminalPrompt;

// A prompt on the slave side of a pseudo-terminal; the test types on the master side. The keys are typed
// ahead, so the line starts neither canonical nor with signals (which would hold back or eat them), but
// with echo, flow control, CR translation and a minimum read count that the prompt must put back.
class OnTerminal : public testing::Test {
protected:
    void SetUp() override {
        // O_NOCTTY keeps the slave from becoming the test process's controlling terminal.
        terminal = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(terminal, 0);
        termios mode{};
        tcgetattr(terminal, &mode);
        mode.c_lflag |= ECHO | IEXTEN;
        mode.c_iflag |= ICRNL | IXON;
        mode.c_cc[VMIN] = 4;
        mode.c_cc[VTIME] = 7;
        tcsetattr(terminal, TCSANOW, &mode);
        // Captured after tcsetattr, so restoration is checked against the mode the test set, not
        // the pty's default.
        tcgetattr(terminal, &before);
    }
    void TearDown() override { close(terminal); }

    // The terminal is in the mode it had before the prompt.
    void expect_mode_restored() const {
        termios after{};
        tcgetattr(terminal, &after);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
        EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
    }

    std::string shown(std::size_t count) {
        // What the prompt wrote to the terminal, read on the master side, waiting at most 2
        // seconds.
        const auto bytes = pty.read(count, std::chrono::milliseconds(2000));
        return std::string(bytes.begin(), bytes.end());
    }

    testing_support::Pty pty;
    int terminal = -1;
    termios before{};
};

TEST_F(OnTerminal, ConfirmTakesYOrNInEitherCaseAndIgnoresOtherKeys) {
    TerminalPrompt prompt(terminal, terminal);
    const std::pair<std::string, std::optional<bool>> cases[] = {
        {"xY", true}, {"\rn", false}, {"N", false}, {"y", true}, {"q", std::nullopt}};
    for (const auto& [keys, answer] : cases) {
        pty.write(keys);
        const auto result = prompt.confirm("Use serial port 'COM3'?");
        ASSERT_TRUE(result.has_value()) << result.error().text;
        EXPECT_EQ(*result, answer) << keys;
        expect_mode_restored();
    }
    EXPECT_NE(shown(60).find("Use serial port 'COM3'?"), std::string::npos);
}

TEST_F(OnTerminal, SelectMovesWithArrowsAndKeysAndWraps) {
    TerminalPrompt prompt(terminal, terminal);
    const std::vector<std::string> items = {"COM3", "COM4", "COM5"};
    const std::pair<std::string, std::optional<std::size_t>> cases[] = {
        {"\r", 0}, {"\x1b[B\x1b[B\x1b[A\r", 1}, {"\x1b[A\r", 2}, {"jj\tk\r", 2}, {"\x1bOB\r", 1}, {"jq", std::nullopt}};
    for (const auto& [keys, index] : cases) {
        pty.write(keys);
        const auto result = prompt.select(items);
        ASSERT_TRUE(result.has_value()) << result.error().text;
        EXPECT_EQ(*result, index);
        expect_mode_restored();
    }
    EXPECT_NE(shown(40).find("COM4"), std::string::npos);
}

TEST_F(OnTerminal, CtrlCFailsThePromptAndRestoresTheTerminal) {
    TerminalPrompt prompt(terminal, terminal);
    // With signals off, 0x03 reaches the prompt as a key and must become an Interrupted error.
    pty.write("\x03");
    const auto confirmed = prompt.confirm("Remember this serial port for future use?");
    ASSERT_FALSE(confirmed.has_value());
    EXPECT_EQ(confirmed.error().kind, serial::IoKind::Interrupted);
    expect_mode_restored();

    // Ctrl-C also cancels a select after navigation has begun.
    pty.write("j\x03");
    const auto selected = prompt.select({"a", "b"});
    ASSERT_FALSE(selected.has_value());
    EXPECT_EQ(selected.error().kind, serial::IoKind::Interrupted);
    expect_mode_restored();
}

TEST(TerminalPrompt, WithoutATerminalEveryPromptFails) {
    int pipe_ends[2];
    // Pipe ends are not terminals, so both prompt kinds must refuse with "not a terminal".
    ASSERT_EQ(pipe(pipe_ends), 0);
    TerminalPrompt prompt(pipe_ends[0], pipe_ends[1]);
    const auto confirmed = prompt.confirm("Use serial port 'COM3'?");
    ASSERT_FALSE(confirmed.has_value());
    EXPECT_EQ(confirmed.error().text, "not a terminal");
    const auto selected = prompt.select({"COM3", "COM4"});
    ASSERT_FALSE(selected.has_value());
    EXPECT_EQ(selected.error().text, "not a terminal");
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

}  // namespace
