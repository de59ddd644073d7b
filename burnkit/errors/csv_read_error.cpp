/*
 * Renders a refused CSV record in two forms. The user text gets the line number in front when it
 * is known. The debug record holds the quoted message and the optional line.
 */
#include "burnkit/errors/csv_read_error.h"

#include <fmt/format.h>

#include "burnkit/errors/debug_form.h"
#include "common/debug_quote.h"

namespace burnkit {

std::string display_text(const CsvReadError& error) {
    if (!error.line) return error.message;
    return fmt::format("CSV error on line {}: {}", *error.line, error.message);
}

std::string debug_text(const CsvReadError& error) {
    return debug_record("CsvReadError",
                        {{"message", common::debug_quote(error.message)},
                         {"line", debug_optional(error.line, [](uint64_t line) { return std::to_string(line); })}});
}

}  // namespace burnkit
