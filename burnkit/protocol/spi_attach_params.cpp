/*
 * Packs the five flash pins into the word the loader's SpiAttach request carries and formats them
 * for debugging.
 */
#include "burnkit/protocol/spi_attach_params.h"

#include <fmt/format.h>

#include "burnkit/protocol/little_endian.h"

namespace burnkit {

// Example: clk 6, q 17, d 8, cs 16, hd 11 packs to 188777542.
uint32_t SpiAttachParams::packed() const {
    // The loader reads 6-bit fields; larger pin numbers spill into their neighbours.
    return uint32_t{clk} | (uint32_t{q} << 6) | (uint32_t{d} << 12) | (uint32_t{cs} << 18) | (uint32_t{hd} << 24);
}

std::vector<uint8_t> spi_attach_params_encode(const SpiAttachParams& params, bool stub) {
    std::vector<uint8_t> out;
    append_u32(out, params.packed());
    // Only the ROM loader form carries the extra zero word, making 8 bytes against the stub's 4.
    if (!stub) append_u32(out, 0);
    return out;
}

std::string debug_text(const SpiAttachParams& params) {
    return fmt::format("SpiAttachParams {{ clk: {}, q: {}, d: {}, hd: {}, cs: {} }}", params.clk, params.q, params.d,
                       params.hd, params.cs);
}

}  // namespace burnkit
