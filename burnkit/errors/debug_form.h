#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace burnkit {

// One named field of a record's debug form, its value already in debug form.
struct DebugField {
    std::string_view name;
    std::string value;
};

// "Name(payload)": a variant or record with one unnamed payload.
std::string debug_tuple(std::string_view name, std::string_view payload);

// "Name { a: 1, b: 2 }", or the bare name when there are no fields.
std::string debug_record(std::string_view name, std::initializer_list<DebugField> fields);

// "None", or "Some(" + the value's debug form + ")".
template <class T, class Form>
std::string debug_optional(const std::optional<T>& value, Form&& form) {
    return value ? debug_tuple("Some", form(*value)) : std::string("None");
}

}  // namespace burnkit
