#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "serial/io_error.h"

namespace burnkit {

// Every byte of the file, or the operating system's error.
serial::IoResult<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path);

// The first `limit` bytes of a regular file (all of a shorter one). Anything else in its place, such as a
// device, a FIFO or a folder, is an error and is not read, so that it can neither block nor run on for ever.
serial::IoResult<std::vector<uint8_t>> read_regular_file_start(const std::filesystem::path& path, std::size_t limit);

}  // namespace burnkit
