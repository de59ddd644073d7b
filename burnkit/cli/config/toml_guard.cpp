#include "burnkit/cli/config/toml_guard.h"

#include <vector>

#include <fmt/format.h>
#include <re2/re2.h>

#include "burnkit/cli/config/toml_chars.h"

namespace burnkit {

namespace {

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool is_ascii(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

// Walks the document as the TOML library does, far enough to know where strings, comments, keys and
// nested values lie; copies it to `out_`, respelling what must be respelt.
class Guard {
public:
    explicit Guard(std::string_view text) : text_(text) { out_.reserve(text.size()); }

    common::Result<std::string, TomlRefusal> run() {
        while (i_ < text_.size()) {
            auto step = next();
            if (!step) return common::unexpected(std::move(step).error());
        }
        return std::move(out_);
    }

private:
    using Step = common::Result<void, TomlRefusal>;

    Step next() {
        const char c = text_[i_];
        if (!is_ascii(c)) return refuse(fmt::format("unexpected character U+{:04X}", static_cast<uint32_t>(code_point())));
        if (c == '#') return comment();
        // A quote opens a string only where a key or a value starts; inside a bare value it is one more
        // character of that value, which the library reads on up to the value's end.
        if ((c == '"' || c == '\'') && (expect_key_ || in_key_ || value_start_)) {
            key_part();
            value_start_ = false;
            return string();
        }
        if (c == '\n') {
            if (open_.empty()) {
                expect_key_ = true;
                in_key_ = false;
                in_header_ = false;
                value_start_ = false;
            }
            return copied(1);
        }
        if (in_key_) return key_char(c);
        if (expect_key_) {
            if (c == '[' && open_.empty() && !in_header_) return header();
            if (is_toml_bare_key_char(c)) {
                key_part();
                return copied(1);
            }
        }
        return value_char(c);
    }

    void key_part() {
        if (!expect_key_ || in_key_) return;
        in_key_ = true;
        key_parts_ = 1;
    }

    Step key_char(char c) {
        if (c == '.' && ++key_parts_ > MAX_KEY_PARTS) {
            return refuse(fmt::format("a key of more than {} parts", MAX_KEY_PARTS));
        }
        if (c == '=' || (c == ']' && in_header_)) {
            in_key_ = false;
            expect_key_ = false;
            value_start_ = c == '=';
        }
        return copied(1);
    }

    Step value_char(char c) {
        if (c == '[' || c == '{') {
            if (open_.size() >= MAX_VALUE_NESTING) {
                return refuse(fmt::format("values nested more than {} deep", MAX_VALUE_NESTING));
            }
            open_.push_back(c);
            expect_key_ = c == '{';
            value_start_ = c == '[';
        } else if (c == ']' || c == '}') {
            // The library takes an array's element for a value without looking at a closing brace.
            if (c == '}' && !open_.empty() && open_.back() == '[') return refuse("expected a value, saw `}`");
            if (!open_.empty()) open_.pop_back();
            expect_key_ = false;
            value_start_ = false;
        } else if (c == ',') {
            expect_key_ = !open_.empty() && open_.back() == '{';
            value_start_ = !open_.empty() && open_.back() == '[';
        } else if (!is_toml_blank(c) && c != '\r') {
            if (value_start_) return bare_value();
        }
        return copied(1);
    }

    // The library guesses a bare value's type from its first characters and takes the guess for granted:
    // a value that is none of TOML's numbers, booleans, dates or times is refused before it gets there.
    Step bare_value() {
        value_start_ = false;
        std::size_t end = value_end(i_);
        static const RE2 full_date(R"(\d{4}-\d{2}-\d{2})");
        if (RE2::FullMatch(text_.substr(i_, end - i_), full_date) && text_.substr(end, 1) == " " &&
            end + 1 < text_.size() && text_[end + 1] >= '0' && text_[end + 1] <= '9') {
            end = value_end(end + 1);
        }
        const std::string_view value = text_.substr(i_, end - i_);
        if (!RE2::FullMatch(value, bare_value_pattern())) {
            return refuse(fmt::format("invalid value `{}`", value.substr(0, 40)));
        }
        return copied(value.size());
    }

    std::size_t value_end(std::size_t from) const {
        const std::size_t end = text_.find_first_of(" \t\r\n],}#", from);
        return end == std::string_view::npos ? text_.size() : end;
    }

    static const RE2& bare_value_pattern() {
        static const RE2 pattern(
            R"(true|false)"
            R"(|[+-]?(0|[1-9](_?\d)*))"
            R"(|0x[[:xdigit:]](_?[[:xdigit:]])*|0o[0-7](_?[0-7])*|0b[01](_?[01])*)"
            R"(|[+-]?(0|[1-9](_?\d)*)(\.\d(_?\d)*)?([eE][+-]?\d(_?\d)*)?)"
            R"(|[+-]?(inf|nan))"
            R"(|\d{4}-\d{2}-\d{2}([Tt ]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2})?)?)"
            R"(|\d{2}:\d{2}:\d{2}(\.\d+)?)");
        return pattern;
    }

    // The library takes for granted that a table name starts where the opening brackets end.
    Step header() {
        in_header_ = true;
        copy(1);
        copy_blanks();
        if (i_ < text_.size() && text_[i_] == '[') {
            copy(1);
            copy_blanks();
        }
        if (i_ == text_.size()) return {};
        const char c = text_[i_];
        if (!is_ascii(c) || is_toml_bare_key_char(c) || c == '"' || c == '\'' || c == ']') return {};
        return refuse(fmt::format("expected a table name, saw `{}`", c));
    }

    Step comment() {
        const std::size_t end = text_.find('\n', i_);
        return copied((end == std::string_view::npos ? text_.size() : end) - i_);
    }

    // Ends where the library ends it: a multi-line string at the first run of three or more quotes, of which
    // it takes at most five.
    Step string() {
        const char quote = text_[i_];
        const bool multi_line = text_.substr(i_, 3) == std::string(3, quote);
        copy(multi_line ? 3 : 1);
        while (i_ < text_.size()) {
            const char c = text_[i_];
            if (c == quote) {
                if (!multi_line) return copied(1);
                std::size_t run = 1;
                while (run < 5 && i_ + run < text_.size() && text_[i_ + run] == quote) ++run;
                copy(run);
                if (run >= 3) return {};
            } else if (c == '\n' && !multi_line) {
                return {};
            } else if (c == '\\' && quote == '"') {
                copy(1);
                if (auto escaped = escape(multi_line); !escaped) return escaped;
            } else {
                copy_code_point();
            }
        }
        return {};
    }

    // In a multi-line string the library asks whether the escaped character is white space, a question
    // its tables cannot answer for most non-ASCII characters.
    Step escape(bool multi_line) {
        if (i_ == text_.size()) return {};
        const char c = text_[i_];
        if (!multi_line) return copied(code_point_length());
        if (!is_ascii(c)) return refuse(fmt::format("unknown escape sequence '\\{}'", text_.substr(i_, code_point_length())));
        if (c != ' ' && c != '\t' && !(c >= '\n' && c <= '\r')) return copied(1);
        return line_ending_backslash();
    }

    // The library skips the white space after a line-ending backslash by asking the same question of each
    // character; the first that is not white space, when non-ASCII, is given as its escape instead.
    Step line_ending_backslash() {
        copy_blanks();
        if (i_ < text_.size() && !is_ascii(text_[i_])) {
            return refuse("a line-ending backslash must be the last character on its line");
        }
        while (i_ < text_.size()) {
            if (is_toml_blank(text_[i_]) || text_[i_] == '\n') {
                copy(1);
            } else if (text_.substr(i_, 2) == "\r\n") {
                copy(2);
            } else {
                break;
            }
        }
        if (i_ < text_.size() && !is_ascii(text_[i_])) {
            const char32_t c = code_point();
            out_ += c <= 0xFFFF ? fmt::format("\\u{:04X}", static_cast<uint32_t>(c))
                                : fmt::format("\\U{:08X}", static_cast<uint32_t>(c));
            i_ += code_point_length();
        }
        return {};
    }

    void copy(std::size_t count) {
        out_.append(text_.substr(i_, count));
        i_ += std::min(count, text_.size() - i_);
    }

    Step copied(std::size_t count) {
        copy(count);
        return {};
    }

    void copy_code_point() {
        copy(code_point_length());
    }

    void copy_blanks() {
        while (i_ < text_.size() && is_toml_blank(text_[i_])) copy(1);
    }

    std::size_t code_point_length() const {
        std::size_t length = 1;
        while (i_ + length < text_.size() && is_continuation(text_[i_ + length])) ++length;
        return length;
    }

    // The text is well-formed UTF-8.
    char32_t code_point() const {
        const auto lead = static_cast<unsigned char>(text_[i_]);
        const std::size_t length = code_point_length();
        char32_t value = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (static_cast<unsigned char>(text_[i_ + k]) & 0x3F);
        return value;
    }

    Step refuse(std::string message) const {
        TomlRefusal refusal{std::move(message), 1, 1};
        for (std::size_t k = 0; k < i_; ++k) {
            if (text_[k] == '\n') {
                ++refusal.line;
                refusal.column = 1;
            } else if (!is_continuation(text_[k])) {
                ++refusal.column;
            }
        }
        return common::unexpected(std::move(refusal));
    }

    std::string_view text_;
    std::size_t i_ = 0;
    std::string out_;
    std::vector<char> open_;  // '[' and '{' of the values being read, innermost last
    bool expect_key_ = true;
    bool in_key_ = false;
    bool in_header_ = false;
    bool value_start_ = false;  // a value may start here
    std::size_t key_parts_ = 0;
};

}  // namespace

common::Result<std::string, TomlRefusal> guard_toml_text(std::string_view text) {
    return Guard(text).run();
}

}  // namespace burnkit
