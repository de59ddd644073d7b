#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "serial/io_error.h"

namespace burnkit {

// Every byte of the file, or the operating system's error.
serial::IoResult<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path);

}  // namespace burnkit
