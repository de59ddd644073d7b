/*
 * Checks how SpiAttachParams packs its five pins into one 32-bit word, the two byte forms it
 * encodes to, and its debug text.
 */
#include <gtest/gtest.h>

#include "burnkit/protocol/spi_attach_params.h"
#include "tests/support/fixtures/hex_bytes.h"

namespace {

using burnkit::SpiAttachParams;
using testing_support::hex_text;

TEST(SpiAttachParams, PackedWord) {
    struct Case {
        SpiAttachParams pins;
        uint32_t word;
    };
    // Layout: clk in bits 0–5, q 6–11, d 12–17, cs 18–23 and hd 24–31. Trace for the first case: 6
    // + (17<<6 = 0x440) + (8<<12 = 0x8000) + (16<<18 = 0x400000) + (11<<24 = 0x0b000000) =
    // 0x0b408446.
    const Case cases[] = {
        {{.clk = 6, .q = 17, .d = 8, .hd = 11, .cs = 16}, 0x0b408446},
        {{}, 0},
        {{.clk = 63, .q = 0, .d = 0, .hd = 0, .cs = 0}, 0x3f},
        {{.clk = 0, .q = 0, .d = 0, .hd = 0xff, .cs = 0}, 0xff000000},
        // Pins above 63 are OR-ed into their neighbours' bits.
        {{.clk = 64, .q = 1, .d = 0, .hd = 0, .cs = 0}, 0x40},
        {{.clk = 0, .q = 0, .d = 0, .hd = 1, .cs = 0x40}, 0x01000000},
    };
    for (const Case& c : cases) EXPECT_EQ(c.pins.packed(), c.word) << debug_text(c.pins);
}

TEST(SpiAttachParams, EncodedFormsAndDebugText) {
    const SpiAttachParams pins{.clk = 6, .q = 17, .d = 8, .hd = 11, .cs = 16};
    // The packed word in little-endian order; with false, four zero bytes follow it.
    EXPECT_EQ(hex_text(spi_attach_params_encode(pins, false)), "46 84 40 0b 00 00 00 00");
    EXPECT_EQ(hex_text(spi_attach_params_encode(pins, true)), "46 84 40 0b");
    EXPECT_EQ(debug_text(pins), "SpiAttachParams { clk: 6, q: 17, d: 8, hd: 11, cs: 16 }");
}

}  // namespace
