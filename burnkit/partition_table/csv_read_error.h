#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace burnkit {

// A failure of the CSV reader: its message and, when known, the 1-based line of the record it concerns.
struct CsvReadError {
    std::string message;
    std::optional<uint64_t> line;
};

// "CSV error on line 3: <message>", or the message alone without a line.
std::string display_text(const CsvReadError& error);

// "CsvReadError { message: \"...\", line: Some(3) }"
std::string debug_text(const CsvReadError& error);

}  // namespace burnkit
