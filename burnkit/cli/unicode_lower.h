#pragma once

#include <string>
#include <string_view>

namespace burnkit {

// Full Unicode lower-casing of a UTF-8 text (one character may become several; a final sigma becomes ς).
std::string unicode_lower(std::string_view text);

}  // namespace burnkit
