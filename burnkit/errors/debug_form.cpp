/*
 * Builds the debug-form text that the error types print. It gives either a name with one payload
 * in parentheses, or a name with comma-separated named fields in braces.
 */
#include "burnkit/errors/debug_form.h"

namespace burnkit {

std::string debug_tuple(std::string_view name, std::string_view payload) {
    std::string out(name);
    out += '(';
    out += payload;
    out += ')';
    return out;
}

std::string debug_record(std::string_view name, std::initializer_list<DebugField> fields) {
    std::string out(name);
    if (fields.size() == 0) return out;
    out += " { ";
    bool first = true;
    for (const DebugField& field : fields) {
        // Only the first field goes without a separator, so two fields give "a: 1, b: 2".
        if (!first) out += ", ";
        first = false;
        out += field.name;
        out += ": ";
        out += field.value;
    }
    out += " }";
    return out;
}

}  // namespace burnkit
