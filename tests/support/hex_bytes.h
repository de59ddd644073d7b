#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Bytes from hex text such as "c0 db dc"; blanks are skipped, anything else but hex digits throws.
std::vector<uint8_t> hex_bytes(std::string_view text);

// Bytes as lower-case hex pairs separated by blanks, for readable test failures.
std::string hex_text(std::span<const uint8_t> bytes);

}  // namespace testing_support
