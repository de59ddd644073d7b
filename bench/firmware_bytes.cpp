/*
 * Generates pseudo-random bytes from a fixed xorshift state, so every call with the same size
 * returns the same bytes.
 */
#include "bench/firmware_bytes.h"

#include <array>
#include <string_view>

namespace bench {

std::vector<uint8_t> firmware_bytes(std::size_t size) {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::array<uint32_t, 16> opcodes{};
    for (auto& opcode : opcodes) opcode = static_cast<uint32_t>(next());
    constexpr std::array<std::string_view, 6> strings = {"error: ", "flash ",     "wifi connect ",
                                                         "timeout", "%d bytes\n", "task "};
    std::vector<uint8_t> bytes;
    bytes.reserve(size + 16);
    // Each draw appends one of three things, low byte first: in 80 of 100 draws a 2 or 3 byte
    // opcode with bits 8 and 9 randomly flipped, in 15 a 4 byte literal, and in 5 one of the
    // strings. The last append may overshoot size by up to 13 bytes, which the reserve covers and
    // the resize trims.
    while (bytes.size() < size) {
        const uint64_t r = next();
        const unsigned pick = r % 100;
        if (pick < 80) {
            const uint32_t instruction = opcodes[(r >> 8) % opcodes.size()] ^ static_cast<uint32_t>((r >> 20) & 0x0300);
            const int length = 2 + static_cast<int>((r >> 40) & 1);
            for (int i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(instruction >> (8 * i)));
        } else if (pick < 95) {
            const auto literal = static_cast<uint32_t>(r >> 32);
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(literal >> (8 * i)));
        } else {
            for (char c : strings[(r >> 16) % strings.size()]) bytes.push_back(static_cast<uint8_t>(c));
        }
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace bench
