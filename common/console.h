#pragma once

#include <string_view>

namespace common {

// The two streams a status line can go to.
enum class ConsoleStream { Out, Err };

// Writes a status text in one piece and flushes it, so that lines of concurrent jobs do not interleave
// and a captured or piped stream holds each line as soon as it is printed. Text for standard error
// goes after whatever standard output still holds.
void print(ConsoleStream stream, std::string_view text);

// Standard output.
inline void print_out(std::string_view text) { print(ConsoleStream::Out, text); }

// Standard error.
inline void print_err(std::string_view text) { print(ConsoleStream::Err, text); }

}  // namespace common
