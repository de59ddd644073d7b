#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace burnkit {

// One CSV record: its fields, trimmed of white space, and the byte offset in the text where it starts.
struct CsvRecord {
    std::vector<std::string> fields;
    std::size_t offset = 0;
};

// The records of a text: fields separated by commas, double-quote quoting (a doubled quote is one quote),
// records ending at LF, CRLF or CR, empty lines skipped, lines beginning with '#' skipped as comments.
// Never fails: an unclosed quote runs to the end of the text.
std::vector<CsvRecord> read_csv_records(std::string_view text);

}  // namespace burnkit
