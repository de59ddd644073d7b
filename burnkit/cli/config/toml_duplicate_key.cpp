#include "burnkit/cli/config/toml_duplicate_key.h"

#include <toml++/toml.h>

#include "burnkit/cli/config/source_offset.h"
#include "burnkit/cli/config/toml_chars.h"

namespace burnkit {

namespace {

constexpr std::string_view MARKER = "burnkit-duplicate-key-marker";

std::optional<toml::table> try_parse(std::string_view text) {
    try {
        return toml::parse(text);
    } catch (const toml::parse_error&) {
        return std::nullopt;
    }
}

// The keys of a document that defines one chain of keys (a header alone, or `a.b = 0`), outermost first.
std::vector<std::string> key_chain(const toml::table& document) {
    std::vector<std::string> keys;
    const toml::table* table = &document;
    while (table != nullptr && table->size() == 1) {
        const auto first = table->begin();
        const auto& [key, node] = *first;
        keys.emplace_back(key.str());
        table = node.as_table();
        if (const toml::array* array = node.as_array(); array != nullptr && !array->empty()) {
            table = array->back().as_table();
        }
    }
    return keys;
}

// Where the (possibly dotted and quoted) key that ends at `end` starts; absent when there is none.
std::optional<std::size_t> key_start_before(std::string_view text, std::size_t end) {
    std::size_t i = end;
    while (true) {
        while (i > 0 && is_toml_blank(text[i - 1])) --i;
        if (i == 0) return std::nullopt;
        const char last = text[i - 1];
        if (last == '\'') {
            if (i < 2) return std::nullopt;
            const std::size_t open = text.rfind('\'', i - 2);
            if (open == std::string_view::npos) return std::nullopt;
            i = open;
        } else if (last == '"') {
            // The opening quote is the first one before it not escaped by an odd run of backslashes.
            std::size_t j = i - 1;
            while (true) {
                if (j == 0) return std::nullopt;
                j = text.rfind('"', j - 1);
                if (j == std::string_view::npos) return std::nullopt;
                std::size_t backslashes = 0;
                while (j > backslashes && text[j - backslashes - 1] == '\\') ++backslashes;
                if (backslashes % 2 == 0) break;
            }
            i = j;
        } else if (is_toml_bare_key_char(last)) {
            while (i > 0 && is_toml_bare_key_char(text[i - 1])) --i;
        } else {
            return std::nullopt;
        }
        std::size_t before = i;
        while (before > 0 && is_toml_blank(text[before - 1])) --before;
        if (before == 0 || text[before - 1] != '.') return i;
        i = before - 1;
    }
}

// The keys leading to the marker key in a parsed document, or absent.
std::optional<std::vector<std::string>> path_to_marker(const toml::node& node) {
    if (const toml::array* array = node.as_array()) {
        for (const toml::node& element : *array) {
            if (auto path = path_to_marker(element)) return path;
        }
    } else if (const toml::table* table = node.as_table()) {
        for (const auto& [key, child] : *table) {
            if (key.str() == MARKER) return std::vector<std::string>{};
            if (auto path = path_to_marker(child)) {
                path->insert(path->begin(), std::string(key.str()));
                return path;
            }
        }
    }
    return std::nullopt;
}

// The keys of the table in which a key-value pair starting at `start` lies: the text before it, a marker
// pair in its place and the closing brackets of enclosing inline tables and arrays are read as a document.
std::optional<std::vector<std::string>> enclosing_table(std::string_view text, std::size_t start) {
    const std::string prefix = std::string(text.substr(0, start)) + "\"" + std::string(MARKER) + "\" = 0";
    std::vector<std::string> closers = {""};
    for (int depth = 0; depth <= 4; ++depth) {
        std::vector<std::string> longer;
        for (const std::string& closer : closers) {
            if (auto document = try_parse(prefix + closer)) return path_to_marker(*document);
            longer.push_back(closer + "}");
            longer.push_back(closer + "]");
        }
        closers = std::move(longer);
    }
    return std::nullopt;
}

}  // namespace

std::optional<DuplicateKey> find_duplicate_key(std::string_view text, std::string_view description, uint32_t line,
                                               uint32_t column) {
    if (description.find("cannot redefine existing") == std::string_view::npos) return std::nullopt;
    const auto offset = byte_offset(text, line, column);
    if (!offset) return std::nullopt;

    std::vector<std::string> table_path;
    std::vector<std::string> keys;
    if (description.starts_with("Error while parsing table header")) {
        const std::size_t end = text.find('\n', *offset);
        const auto header = try_parse(text.substr(*offset, end == std::string_view::npos ? end : end - *offset));
        if (!header) return std::nullopt;
        keys = key_chain(*header);
    } else {
        std::size_t equals = *offset;
        while (equals > 0 && is_toml_blank(text[equals - 1])) --equals;
        if (equals == 0 || text[equals - 1] != '=') return std::nullopt;
        --equals;
        const auto start = key_start_before(text, equals);
        if (!start) return std::nullopt;
        const auto pair = try_parse(std::string(text.substr(*start, equals - *start)) + "= 0");
        auto enclosing = enclosing_table(text, *start);
        if (!pair || !enclosing) return std::nullopt;
        keys = key_chain(*pair);
        table_path = std::move(*enclosing);
    }
    if (keys.empty()) return std::nullopt;
    DuplicateKey duplicate{std::move(table_path), keys.back()};
    duplicate.table_path.insert(duplicate.table_path.end(), keys.begin(), keys.end() - 1);
    return duplicate;
}

}  // namespace burnkit
