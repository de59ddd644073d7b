#pragma once

#include <string>
#include <string_view>

namespace common {

// Full Unicode lower-casing of a UTF-8 text (one character may become several; a final sigma becomes ς).
// Both directions use ICU's tables, so texts compared across them agree on one Unicode version.
std::string unicode_lower(std::string_view text);

// Full Unicode upper-casing of a UTF-8 text (ß becomes SS); ill-formed bytes become U+FFFD.
std::string unicode_upper(std::string_view text);

}  // namespace common
