#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/result.h"

namespace burnkit {

// Replaces the file at `path` (through a symbolic link, keeping an existing file's permissions) with
// `content`: the text goes to a temporary file beside it, which is flushed to disk and then renamed over
// the old one, so a failure at any point leaves the old file as it was. The folder must exist.
common::Result<void, std::error_code> replace_file_atomically(const std::filesystem::path& path,
                                                              std::string_view content);

}  // namespace burnkit
