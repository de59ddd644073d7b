#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace burnkit {

// Pin numbers of the SPI flash interface that the loader attaches to.
struct SpiAttachParams {
    uint8_t clk = 0;
    uint8_t q = 0;
    uint8_t d = 0;
    uint8_t hd = 0;
    uint8_t cs = 0;

    // The pins packed into one word as the loader expects them.
    uint32_t packed() const;
    bool operator==(const SpiAttachParams&) const = default;
};

// The packed word as 4 bytes; the loader's form (stub false) adds a zero word.
std::vector<uint8_t> spi_attach_params_encode(const SpiAttachParams& params, bool stub);

// "SpiAttachParams { clk: 6, q: 17, d: 8, hd: 11, cs: 16 }"
std::string debug_text(const SpiAttachParams& params);

}  // namespace burnkit
