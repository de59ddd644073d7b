#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// Deterministic bytes shaped like machine code: a few opcodes with small register fields, literal
// words and strings. zlib at level 9 brings them to about 65 %.
std::vector<uint8_t> firmware_bytes(std::size_t size);

}  // namespace bench
