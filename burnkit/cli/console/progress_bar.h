#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/clock.h"

namespace burnkit {

// The console progress bar of flash writes:
// "[{elapsed_precise}] {bar:40.cyan/blue} {pos:>7}/{len:7} {msg}" with the characters "#>-".
// It draws on its stream only when that stream is a terminal.
class ProgressBar {
public:
    // Draws on standard error when it is a terminal.
    explicit ProgressBar(uint64_t length);
    // Draws on `out` when `visible`; tests pass a file and their own clock.
    ProgressBar(uint64_t length, std::FILE* out, bool visible, common::Clock& clock);

    void set_message(std::string message);
    void inc(uint64_t delta);
    void finish_with_message(std::string message);

    uint64_t position() const { return position_; }
    const std::string& message() const { return message_; }
    // The line as drawn now, without the carriage return.
    std::string render() const;

private:
    void draw() const;

    uint64_t length_;
    uint64_t position_ = 0;
    std::string message_;
    std::FILE* out_;
    bool visible_;
    common::Clock& clock_;
    common::Clock::TimePoint started_;
};

}  // namespace burnkit
