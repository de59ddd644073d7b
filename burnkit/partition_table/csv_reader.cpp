/*
 * Splits text into CSV records with a cursor that walks the bytes once. The reader skips blank
 * lines and '#' lines, reads comma-separated fields through field(), and then takes one line
 * break. Quoted parts ignore line breaks, so a quoted field may span lines.
 */
#include "burnkit/partition_table/csv_reader.h"

#include "burnkit/partition_table/whitespace_trim.h"

namespace burnkit {

namespace {

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool done() const { return at_ >= text_.size(); }
    // Call only when done() is false, because there is no bounds check.
    char peek() const { return text_[at_]; }
    bool next_is(char c) const { return !done() && peek() == c; }
    std::size_t at() const { return at_; }
    void skip() { ++at_; }

    void skip_line() {
        while (!done() && !is_line_end(peek())) skip();
    }

    // CRLF counts as one break, and a lone CR also ends a record.
    void skip_line_end() {
        if (next_is('\r')) {
            skip();
            if (next_is('\n')) skip();
        } else if (next_is('\n')) {
            skip();
        }
    }

    // One field up to its comma or line end (not consumed).
    std::string field() {
        std::string out;
        // Text after the closing quote is added raw, and then the whole field is trimmed. So
        // `"a""b" x,` yields `a"b x`, and spaces at the edges inside quotes are lost too.
        if (next_is('"')) {
            skip();
            quoted(out);
        }
        while (!done() && peek() != ',' && !is_line_end(peek())) {
            out += peek();
            skip();
        }
        return std::string(trim_whitespace(out));
    }

private:
    void quoted(std::string& out) {
        while (!done()) {
            const char c = peek();
            skip();
            if (c != '"') {
                out += c;
            } else if (next_is('"')) {
                out += '"';
                skip();
            } else {
                return;
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::vector<CsvRecord> read_csv_records(std::string_view text) {
    std::vector<CsvRecord> records;
    Cursor cursor(text);
    while (!cursor.done()) {
        // A line of only spaces is not skipped here. It becomes a record with one empty field.
        if (is_line_end(cursor.peek())) {
            cursor.skip();
            continue;
        }
        // '#' counts only at the start of a line. skip_line stops before the break, which the next
        // pass skips.
        if (cursor.peek() == '#') {
            cursor.skip_line();
            continue;
        }
        CsvRecord record{{}, cursor.at()};
        record.fields.push_back(cursor.field());
        while (cursor.next_is(',')) {
            cursor.skip();
            record.fields.push_back(cursor.field());
        }
        cursor.skip_line_end();
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace burnkit
