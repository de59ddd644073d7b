#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace common {

// Thrown when an internal assumption fails; caught only at the top of main and of worker threads.
class BrokenAssumption : public std::exception {
public:
    explicit BrokenAssumption(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Throws BrokenAssumption with the fixed message.
[[noreturn]] void broken_assumption(std::string_view message);

// Checks a condition that only a bug can make false.
inline void assume(bool condition, std::string_view message) {
    if (!condition) broken_assumption(message);
}

// Prints the message of a broken assumption on standard error, as the catching tops do.
void report_broken_assumption(const BrokenAssumption& error);

}  // namespace common

namespace common {

// Reports a broken assumption that reached the top of an event handler and ends the program at once:
// exceptions must not unwind through the event loop.
[[noreturn]] void end_program_on(const BrokenAssumption& error);

}  // namespace common
