/*
 * Turns the configuration file's bytes into a Config in stages: a size limit, a UTF-8 check,
 * removal of a byte-order mark, the guard pass that may respell or refuse the text, toml++
 * parsing, and then DocumentReader walking the parsed tree. Guard refusals, parse errors and
 * reading problems all end as one string built by message_of. DocumentReader keeps the guarded
 * text so it can look back at how a value was spelt. Parse errors caused by a repeated key are
 * reworded as duplicate fields when that key is one the model reads.
 */
#include "burnkit/cli/config/config_reader.h"

#include <algorithm>
#include <sstream>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "burnkit/cli/config/source_offset.h"
#include "burnkit/cli/config/toml_duplicate_key.h"
#include "burnkit/cli/config/toml_guard.h"
#include "burnkit/cli/config/usb_id_hex.h"
#include "common/debug_quote.h"
#include "common/utf8.h"

namespace burnkit {

namespace {

using KeyPath = std::vector<std::string>;

// The innermost problem, with the keys leading to it and its place when known.
struct Problem {
    std::string message;
    KeyPath key;
    toml::source_position at{};
};

std::string message_of(const Problem& problem) {
    std::string text = problem.message;
    if (!problem.key.empty()) text += fmt::format(" for key `{}`", fmt::join(problem.key, "."));
    // A line of 0 marks an unknown place, so only a real position adds " at line L column C"; a
    // key of {"usb_device", "vid"} adds " for key `usb_device.vid`".
    if (problem.at.line != 0) text += fmt::format(" at line {} column {}", problem.at.line, problem.at.column);
    return text;
}

template <class T>
using Read = common::Result<T, Problem>;

// How an unexpected value is named in "invalid type: " messages.
std::string describe(const toml::node& node) {
    // visit dispatches on the node's concrete type; whatever is not a table, array, string,
    // integer, float or boolean is one of the date or time kinds and is printed through toml++'s
    // stream output.
    return node.visit([](const auto& value) -> std::string {
        using V = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<V, toml::table>) {
            return "map";
        } else if constexpr (std::is_same_v<V, toml::array>) {
            return "sequence";
        } else if constexpr (std::is_same_v<V, toml::value<std::string>>) {
            return "string " + common::debug_quote(value.get());
        } else if constexpr (std::is_same_v<V, toml::value<int64_t>>) {
            return fmt::format("integer `{}`", value.get());
        } else if constexpr (std::is_same_v<V, toml::value<double>>) {
            return fmt::format("floating point `{}`", value.get());
        } else if constexpr (std::is_same_v<V, toml::value<bool>>) {
            return fmt::format("boolean `{}`", value.get());
        } else {
            std::ostringstream text;
            text << value;
            return "datetime `" + text.str() + "`";
        }
    });
}

// The problem is placed at the offending value's start, not at its key.
Problem invalid_type(const toml::node& node, std::string_view expected, KeyPath key) {
    return Problem{"invalid type: " + describe(node) + ", expected " + std::string(expected), std::move(key),
                   node.source().begin};
}

Problem invalid_length(const toml::array& array, std::string_view expected, KeyPath key) {
    return Problem{fmt::format("invalid length {}, expected {}", array.size(), expected), std::move(key),
                   array.source().begin};
}

// A table's entries in the order the document gives them (the table itself keeps them sorted by key).
std::vector<std::pair<std::string_view, const toml::node*>> in_document_order(const toml::table& table) {
    std::vector<std::pair<std::string_view, const toml::node*>> entries;
    for (const auto& [key, node] : table) entries.emplace_back(key.str(), &node);
    // Reading stops at the first problem, so document order decides which problem is reported; the
    // stable sort keeps the table's own order for entries sharing a position.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const auto& pa = a.second->source().begin;
        const auto& pb = b.second->source().begin;
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    return entries;
}

class DocumentReader {
public:
    explicit DocumentReader(std::string_view text) : text_(text) {}

    Read<Config> config(const toml::table& root) const {
        Config config;
        // Top-level keys other than these two fall through both branches and are ignored.
        for (const auto& [key, node] : in_document_order(root)) {
            if (key == "connection") {
                auto connection = read_connection(*node);
                RETURN_IF_ERROR(connection);
                config.connection = std::move(*connection);
            } else if (key == "usb_device") {
                auto devices = read_usb_devices(*node);
                RETURN_IF_ERROR(devices);
                config.usb_device = std::move(*devices);
            }
        }
        return config;
    }

private:
    Read<Connection> read_connection(const toml::node& node) const {
        Connection connection;
        // Connection is taken either as a table, whose keys other than serial are skipped, or as
        // an array holding exactly one string.
        if (const toml::table* table = node.as_table()) {
            for (const auto& [key, value] : in_document_order(*table)) {
                if (key != "serial") continue;
                auto serial = read_string(*value, {"connection", "serial"});
                RETURN_IF_ERROR(serial);
                connection.serial = std::move(*serial);
            }
            return connection;
        }
        if (const toml::array* array = node.as_array()) {
            // The first element's type is checked before the length beyond one, so [1, 2] reports
            // "invalid type: integer `1`, expected a string", not a length problem.
            if (array->empty()) return common::unexpected(invalid_length(*array, "struct Connection with 1 element", {"connection"}));
            auto serial = read_string((*array)[0], {"connection"});
            RETURN_IF_ERROR(serial);
            if (array->size() > 1) return common::unexpected(invalid_length(*array, "1 element in sequence", {"connection"}));
            connection.serial = std::move(*serial);
            return connection;
        }
        return common::unexpected(invalid_type(node, "struct Connection", {"connection"}));
    }

    static Read<std::string> read_string(const toml::node& node, KeyPath key) {
        if (const auto* text = node.as_string()) return text->get();
        return common::unexpected(invalid_type(node, "a string", std::move(key)));
    }

    Read<std::vector<UsbDevice>> read_usb_devices(const toml::node& node) const {
        const toml::array* array = node.as_array();
        // Any non-array usb_device is refused whole; the elements are read in order and the first
        // bad one ends the read.
        if (array == nullptr) return common::unexpected(invalid_type(node, "a sequence", {"usb_device"}));
        std::vector<UsbDevice> devices;
        for (const toml::node& element : *array) {
            auto device = read_usb_device(element);
            RETURN_IF_ERROR(device);
            devices.push_back(*device);
        }
        return devices;
    }

    Read<UsbDevice> read_usb_device(const toml::node& node) const {
        if (const toml::table* table = node.as_table()) {
            std::optional<uint16_t> vid;
            std::optional<uint16_t> pid;
            for (const auto& [key, value] : in_document_order(*table)) {
                if (key != "vid" && key != "pid") continue;
                auto id = read_usb_id(*value, {"usb_device", std::string(key)});
                RETURN_IF_ERROR(id);
                (key == "vid" ? vid : pid) = *id;
            }
            // Both missing-field problems point at the start of the device table; vid is checked
            // first, so a table with neither reports vid.
            if (!vid) return common::unexpected(Problem{"missing field `vid`", {"usb_device"}, node.source().begin});
            if (!pid) return common::unexpected(Problem{"missing field `pid`", {"usb_device"}, node.source().begin});
            return UsbDevice{*vid, *pid};
        }
        if (const toml::array* array = node.as_array()) {
            constexpr std::string_view too_short = "struct UsbDevice with 2 elements";
            // The array form must be exactly [vid, pid]: an empty or one-element array reports
            // "struct UsbDevice with 2 elements", three or more report "2 elements in sequence",
            // each only after the ids before that point have read correctly.
            if (array->empty()) return common::unexpected(invalid_length(*array, too_short, {"usb_device"}));
            auto vid = read_usb_id((*array)[0], {"usb_device"});
            RETURN_IF_ERROR(vid);
            if (array->size() < 2) return common::unexpected(invalid_length(*array, too_short, {"usb_device"}));
            auto pid = read_usb_id((*array)[1], {"usb_device"});
            RETURN_IF_ERROR(pid);
            if (array->size() > 2) return common::unexpected(invalid_length(*array, "2 elements in sequence", {"usb_device"}));
            return UsbDevice{*vid, *pid};
        }
        return common::unexpected(invalid_type(node, "struct UsbDevice", {"usb_device"}));
    }

    // Ids are taken only as written, without escape sequences.
    Read<uint16_t> read_usb_id(const toml::node& node, KeyPath key) const {
        const auto* text = node.as_string();
        // A string spelt with escapes gets the same invalid-type problem as a value that is not a
        // string at all.
        if (text == nullptr || written_with_escapes(node)) {
            return common::unexpected(invalid_type(node, "a borrowed byte array", std::move(key)));
        }
        auto id = decode_usb_id(text->get());
        // The decoder's own error text becomes the problem, placed at the value.
        if (!id) return common::unexpected(Problem{std::move(id).error(), std::move(key), node.source().begin});
        return *id;
    }

    // True for a basic string ("..." or """...""") whose source holds a backslash.
    bool written_with_escapes(const toml::node& node) const {
        const auto& begin = node.source().begin;
        // The position comes from toml++, which parsed the guarded text held in text_, so line and
        // column map to the bytes that were really read.
        const auto offset = byte_offset(text_, begin.line, begin.column);
        // A literal string ('...') or a position that cannot be mapped is treated as written
        // without escapes.
        if (!offset || text_.substr(*offset, 1) != "\"") return false;
        const bool multi_line = text_.substr(*offset, 3) == "\"\"\"";
        // The scan starts after the opening quotes; the first backslash answers true before any
        // escaped quote could matter, otherwise a lone quote ends a one-line string and a run of
        // three ends a multi-line one.
        for (std::size_t i = *offset + (multi_line ? 3 : 1); i < text_.size(); ++i) {
            if (text_[i] == '\\') return true;
            if (text_[i] == '"' && (!multi_line || text_.substr(i, 3) == "\"\"\"")) return false;
        }
        return false;
    }

    std::string_view text_;
};

// A repeated key among the five the model reads, in the table where the model reads it.
bool is_model_field(const DuplicateKey& duplicate) {
    const KeyPath& table = duplicate.table_path;
    // connection and usb_device count only at the top level, serial only inside [connection], and
    // vid and pid only inside usb_device tables.
    if (duplicate.name == "connection" || duplicate.name == "usb_device") return table.empty();
    if (duplicate.name == "serial") return table == KeyPath{"connection"};
    if (duplicate.name == "vid" || duplicate.name == "pid") return table == KeyPath{"usb_device"};
    return false;
}

Problem syntax_problem(std::string_view text, const toml::parse_error& error) {
    const toml::source_position at = error.source().begin;
    // toml++ reports a redefined key as a syntax error, so the key is recovered from the text at
    // the error's place; repeats of keys the model ignores keep the library's own description.
    const auto duplicate = find_duplicate_key(text, error.description(), at.line, at.column);
    if (duplicate && is_model_field(*duplicate)) {
        return Problem{fmt::format("duplicate field `{}`", duplicate->name), duplicate->table_path, at};
    }
    return Problem{std::string(error.description()), {}, at};
}

}  // namespace

common::Result<Config, std::string> read_config_text(std::string_view bytes) {
    // Before the UTF-8 check: the bytes of a file too large may end inside a character.
    if (bytes.size() > MAX_CONFIG_BYTES) {
        return common::unexpected(fmt::format("a document larger than {} bytes", MAX_CONFIG_BYTES));
    }
    // Nothing after this point sees invalid UTF-8, which the guard's character decoding relies on.
    if (const auto bad = common::first_utf8_error(bytes)) return common::unexpected(display_text(*bad));
    std::string_view unmarked = bytes;
    // The byte-order mark is dropped before guarding, since outside strings the guard refuses any
    // non-ASCII character.
    if (unmarked.starts_with("\xEF\xBB\xBF")) unmarked.remove_prefix(3);
    auto guarded = guard_toml_text(unmarked);
    if (!guarded) {
        const TomlRefusal& refusal = guarded.error();
        // A refusal carries a place but never a key.
        return common::unexpected(message_of(Problem{refusal.message, {}, {refusal.line, refusal.column}}));
    }
    // From here on, parsing, positions and the escape check all use the guarded text, which may
    // differ from the file where the guard respelt it.
    const std::string& text = *guarded;

    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& error) {
        return common::unexpected(message_of(syntax_problem(text, error)));
    }
    // The reader borrows `text` as a view, and `text` lives until this function returns.
    auto config = DocumentReader(text).config(root);
    if (!config) return common::unexpected(message_of(config.error()));
    return std::move(*config);
}

}  // namespace burnkit
