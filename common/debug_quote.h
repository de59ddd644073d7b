#pragma once

#include <string>
#include <string_view>

namespace common {

// A text in double quotes with `"`, `\` and control characters escaped (\n, \r, \t, else \u{hex});
// every other character stays as it is.
std::string debug_quote(std::string_view text);

// "None", or "Some(" + the quoted text + ")".
template <class Optional>
std::string debug_optional_text(const Optional& text) {
    return text ? "Some(" + debug_quote(*text) + ")" : std::string("None");
}

}  // namespace common
