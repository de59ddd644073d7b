#pragma once

#include <string>

#include "burnkit/cli/config/config.h"
#include "common/result.h"

namespace burnkit {

// The configuration file's text for a Config: `[connection]` with its optional `serial`, then one
// `[[usb_device]]` table per entry, every line ending in LF. Fails, with the writer's message, on a
// port name that is not UTF-8, which no TOML reader could read back.
common::Result<std::string, std::string> config_text(const Config& config);

// A TOML basic string: double quotes, the short escapes, \uXXXX for other control characters.
std::string toml_basic_string(std::string_view text);

}  // namespace burnkit
