#pragma once

#include <string>
#include <string_view>

#include "burnkit/cli/config/config.h"
#include "common/result.h"

namespace burnkit {

// Reads the configuration file's bytes (UTF-8, optionally after a byte-order mark) into a Config; other
// keys and tables are ignored. The error is the reading message: the problem, then " for key `a.b`" and
// " at line L column C" where known. `file_path` is left empty. More than MAX_CONFIG_BYTES bytes are refused
// before anything else.
common::Result<Config, std::string> read_config_text(std::string_view bytes);

}  // namespace burnkit
