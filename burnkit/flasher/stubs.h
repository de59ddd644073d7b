#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "burnkit/chips/chip.h"
#include "burnkit/errors/missing_program_data.h"
#include "common/result.h"

namespace burnkit {

// A flasher stub: code and data (Base64) with their RAM addresses and the entry point.
struct FlashStub {
    uint32_t entry = 0;
    std::string text;
    uint32_t text_start = 0;
    std::string data;
    uint32_t data_start = 0;

    // The decoded code with its load address.
    std::pair<uint32_t, std::vector<uint8_t>> text_segment() const;
    // The decoded initialised data with its load address.
    std::pair<uint32_t, std::vector<uint8_t>> data_segment() const;

    bool operator==(const FlashStub&) const = default;
};

// A description that is not one object with exactly the five fields; the text says what is wrong.
struct StubParseError {
    std::string message;
};

// Reads a stub description strictly: each of entry, text, text_start, data, data_start exactly once,
// other keys skipped, addresses in u32, nothing after the object.
common::Result<FlashStub, StubParseError> parse_flash_stub(std::string_view json);

// The stub descriptions by chip; an empty text means this build has none for that chip.
using StubTable = std::array<std::string_view, 6>;

// The descriptions compiled into this build.
const StubTable& builtin_stub_table();

// The chip's stub from a table (the built-in one by default). A description that does not parse is a
// broken assumption: it is the program's own data.
common::Result<FlashStub, MissingProgramData> stub_for_chip(Chip chip, const StubTable& table = builtin_stub_table());

}  // namespace burnkit
