/*
 * Draws a single-line progress bar that redraws itself in place after every change to its position
 * or message, but only when its stream is visible. render builds the line from the elapsed clock
 * time, the filled share of a 40-cell bar and the counters. Finishing ends the line, so later
 * output starts below it.
 */
#include "burnkit/cli/console/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

namespace burnkit {

namespace {

constexpr uint64_t BAR_WIDTH = 40;
constexpr const char* CYAN = "\x1b[36m";
constexpr const char* BLUE = "\x1b[34m";
constexpr const char* RESET = "\x1b[0m";

}  // namespace

ProgressBar::ProgressBar(uint64_t length)
    : ProgressBar(length, stderr, isatty(STDERR_FILENO) == 1, common::system_clock()) {}

ProgressBar::ProgressBar(uint64_t length, std::FILE* out, bool visible, common::Clock& clock)
    : length_(length), out_(out), visible_(visible), clock_(clock), started_(clock.now()) {
    draw();
}

void ProgressBar::set_message(std::string message) {
    message_ = std::move(message);
    draw();
}

void ProgressBar::inc(uint64_t delta) {
    // Clamped, so the bar never counts past its length.
    position_ = std::min(length_, position_ + delta);
    draw();
}

void ProgressBar::finish_with_message(std::string message) {
    position_ = length_;
    message_ = std::move(message);
    draw();
    if (visible_) {
        std::fputc('\n', out_);
        std::fflush(out_);
    }
}

std::string ProgressBar::render() const {
    // Elapsed whole seconds are split into hours, minutes and seconds: 3725 s shows as 01:02:05.
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - started_).count();
    // With length 20 and position 5, 10 of the 40 cells fill; a zero length shows a full bar.
    const uint64_t filled = length_ == 0 ? BAR_WIDTH : position_ * BAR_WIDTH / length_;
    std::string bar(filled, '#');
    std::string rest;
    // The '>' takes one cell of the rest, so 10 filled cells leave '>' and 29 dashes; a full bar
    // has no rest.
    if (filled < BAR_WIDTH) rest = ">" + std::string(BAR_WIDTH - filled - 1, '-');
    return fmt::format("[{:02}:{:02}:{:02}] {}{}{}{}{}{} {:>7}/{:<7} {}", elapsed / 3600, elapsed / 60 % 60,
                       elapsed % 60, CYAN, bar, RESET, BLUE, rest, RESET, position_, length_, message_);
}

void ProgressBar::draw() const {
    if (!visible_) return;
    // The carriage return and erase-line escape overwrite the previous draw on the same line.
    std::fputs(("\r\x1b[2K" + render()).c_str(), out_);
    std::fflush(out_);
}

}  // namespace burnkit
