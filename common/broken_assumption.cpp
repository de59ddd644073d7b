/*
 * Raises, reports and ends the program on a BrokenAssumption, printing its message on standard
 * error before exiting.
 */
#include "common/broken_assumption.h"

#include <cstdlib>

#include "common/console.h"

namespace common {

void broken_assumption(std::string_view message) {
    throw BrokenAssumption(std::string(message));
}

void report_broken_assumption(const BrokenAssumption& error) {
    print_err(std::string(error.what()) + "\n");
}

}  // namespace common

namespace common {

void end_program_on(const BrokenAssumption& error) {
    report_broken_assumption(error);
    // Exits at once with status 101, with no unwinding and no atexit handlers.
    std::_Exit(101);
}

}  // namespace common
