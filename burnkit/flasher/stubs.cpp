/*
 * Parses stub descriptions, decodes their Base64 segments, and looks each chip's stub up in a
 * table. `parse_flash_stub` feeds nlohmann's SAX events to StubReader, which tracks the nesting
 * depth, the last top-level key and the known keys seen so far. Any handler returning false stops
 * the parse, and only the first failure message is kept in `problem`. After a successful parse,
 * `complete` checks that all five fields arrived.
 */
#include "burnkit/flasher/stubs.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <set>

#include "common/base64.h"
#include "common/broken_assumption.h"

namespace burnkit {

namespace {

using json = nlohmann::json;

// Walks the parser's events: keeps the five fields of the top object and skips everything else.
class StubReader final : public nlohmann::json_sax<json> {
public:
    // Filled field by field as the matching values arrive.
    FlashStub stub;
    // Holds the first failure only, because later messages never overwrite it.
    std::string problem;

    // Reports the first missing field in the listed order, so a description with only `entry` is
    // missing `text`.
    bool complete() {
        for (const char* key : {"entry", "text", "text_start", "data", "data_start"}) {
            if (!seen_.count(key)) return fail(std::string("missing field `") + key + "`");
        }
        return true;
    }

    bool null() override { return other_value(); }
    bool boolean(bool) override { return other_value(); }
    bool number_integer(number_integer_t value) override {
        // A non-negative integer takes the unsigned path; a negative one fails under a known field
        // and elsewhere fails only at the top level.
        return value >= 0 ? number_unsigned(static_cast<number_unsigned_t>(value)) : number_value("a negative number");
    }
    bool number_unsigned(number_unsigned_t value) override {
        // Values nested deeper or under unknown keys are skipped.
        if (!at_field()) return true;
        uint32_t* target = address_field();
        if (target == nullptr) return fail("field `" + key_ + "` must be a string");
        // The value 4294967295 is stored and 4294967296 is refused.
        if (value > std::numeric_limits<uint32_t>::max()) return fail("field `" + key_ + "` does not fit in u32");
        *target = static_cast<uint32_t>(value);
        return true;
    }
    bool number_float(number_float_t, const string_t&) override { return number_value("a fraction"); }
    bool string(string_t& value) override {
        if (!at_field()) return true;
        // Only `text` and `data` take strings, so a string given for an address field is refused.
        if (key_ == "text") stub.text = value;
        else if (key_ == "data") stub.data = value;
        else return fail("field `" + key_ + "` must be a number");
        return true;
    }
    bool binary(binary_t&) override { return other_value(); }
    bool start_object(std::size_t) override {
        // A second top-level value after the first object is refused.
        if (depth_ == 0 && started_) return fail("more than one value");
        // An object given as the value of a known field is the wrong type.
        if (at_field()) return fail("field `" + key_ + "` has the wrong type");
        started_ = true;
        ++depth_;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        // A top-level array means the description is not an object.
        if (depth_ == 0) return fail("the description is not an object");
        if (at_field()) return fail("field `" + key_ + "` has the wrong type");
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool key(string_t& value) override {
        // Only keys of the top object count, so a nested `entry` neither sets a field nor counts
        // as a duplicate.
        if (depth_ != 1) return true;
        key_ = value;
        // Duplicates are refused only for the five known keys; repeated unknown keys pass.
        if (is_known(key_) && !seen_.insert(key_).second) return fail("duplicate field `" + key_ + "`");
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
        // A syntax error records its byte position unless a handler already failed.
        if (problem.empty()) problem = "at byte " + std::to_string(position) + ": " + error.what();
        return false;
    }

private:
    static bool is_known(const std::string& key) {
        return key == "entry" || key == "text" || key == "text_start" || key == "data" || key == "data_start";
    }
    // A value at depth 1 always directly follows its key, so `key_` names the field that value
    // belongs to.
    bool at_field() const { return depth_ == 1 && is_known(key_); }
    uint32_t* address_field() {
        if (key_ == "entry") return &stub.entry;
        if (key_ == "text_start") return &stub.text_start;
        if (key_ == "data_start") return &stub.data_start;
        return nullptr;
    }
    bool other_value() {
        // A scalar at depth 0 means the whole description is not an object.
        if (depth_ == 0) return fail("the description is not an object");
        if (at_field()) return fail("field `" + key_ + "` has the wrong type");
        return true;
    }
    bool number_value(const char* what) {
        // Under a known field, a fraction or a negative number gets its own message.
        if (at_field()) return fail("field `" + key_ + "` is " + what);
        return other_value();
    }
    bool fail(std::string message) {
        if (problem.empty()) problem = std::move(message);
        return false;
    }

    // 0 outside the top object, 1 inside it, and more inside nested values.
    int depth_ = 0;
    // Distinguishes the first top-level object from any later value.
    bool started_ = false;
    std::string key_;
    std::set<std::string> seen_;
};

std::vector<uint8_t> decode(const std::string& text) {
    auto bytes = common::base64_decode(text);
    // A failed decode is a broken assumption because the descriptions are the program's own data.
    common::assume(bytes.has_value(), "a flasher stub's Base64 text does not decode");
    return std::move(*bytes);
}

}  // namespace

std::pair<uint32_t, std::vector<uint8_t>> FlashStub::text_segment() const { return {text_start, decode(text)}; }

std::pair<uint32_t, std::vector<uint8_t>> FlashStub::data_segment() const { return {data_start, decode(data)}; }

common::Result<FlashStub, StubParseError> parse_flash_stub(std::string_view text) {
    StubReader reader;
    // With strict parsing, anything after the top value is a parse error.
    const bool parsed = json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json, true);
    // `complete` runs only after a successful parse, so `problem` holds either the parse failure
    // or the missing field.
    if (!parsed || !reader.complete()) return common::unexpected(StubParseError{reader.problem});
    return reader.stub;
}

common::Result<FlashStub, MissingProgramData> stub_for_chip(Chip chip, const StubTable& table) {
    // `at` throws `std::out_of_range` for a chip index past the table's six entries.
    const std::string_view description = table.at(static_cast<std::size_t>(chip));
    if (description.empty()) return common::unexpected(MissingProgramData{chip, "flasher stub"});
    auto stub = parse_flash_stub(description);
    // A built-in description that does not parse is a broken assumption, not an error returned to
    // the caller.
    if (!stub) common::broken_assumption("the flasher stub of the " + std::string(display_name(chip)) +
                                         " does not parse: " + stub.error().message);
    return std::move(stub).value();
}

}  // namespace burnkit
