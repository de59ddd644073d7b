#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "common/result.h"

namespace tavrinfile {

// Opens a version's firmware file; a failure is the system's error text.
common::Result<std::ifstream, std::string> open_firmware(const std::string& path);

// Reads the whole of an opened firmware file; its size or content not being readable is a broken
// assumption.
std::vector<uint8_t> read_opened_firmware(std::ifstream& file, const std::string& path);

// Opens and reads the whole file; every failure is the system's error text.
common::Result<std::vector<uint8_t>, std::string> read_firmware(const std::string& path);

}  // namespace tavrinfile
