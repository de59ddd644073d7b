#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace burnkit {

// A key that a TOML document defines twice: its name and the keys of the table holding it, outermost
// first (array elements add no key).
struct DuplicateKey {
    std::vector<std::string> table_path;
    std::string name;
};

// Recovers the repeated key from the TOML reader's redefinition error at `line`/`column` of `text`
// (toml++ reports these as syntax errors); absent for every other error or when the source cannot tell.
std::optional<DuplicateKey> find_duplicate_key(std::string_view text, std::string_view description, uint32_t line,
                                               uint32_t column);

}  // namespace burnkit
