#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace burnkit {

// A CSV record the partition reader refused (wrong field count, unreadable column): the message and the
// 1-based line where the record starts.
struct CsvReadError {
    std::string message;
    std::optional<uint64_t> line;
};

// "CSV error on line 3: <message>", or the message alone without a line.
std::string display_text(const CsvReadError& error);

// "CsvReadError { message: \"...\", line: Some(3) }"
std::string debug_text(const CsvReadError& error);

}  // namespace burnkit
