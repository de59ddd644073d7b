// SLIP framing speed, against a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/suite.h"
#include "bench/summary.h"
#include "burnkit/protocol/slip.h"
#include "tests/support/sim_chip/loader_peer.h"
#include "tests/support/sim_chip/slip_frames.h"

namespace {

constexpr std::size_t PAYLOAD_SIZE = 1 << 20;

// Compressed data looks random: about one byte in 128 needs escaping.
const std::vector<uint8_t>& payload() {
    // Built once on first use from a fixed seed, so every benchmark and every run sees the same 1
    // MB; each 32-bit draw is cut to its low byte.
    static const std::vector<uint8_t> bytes = [] {
        std::mt19937 random(16);
        std::vector<uint8_t> made(PAYLOAD_SIZE);
        for (uint8_t& byte : made) byte = static_cast<uint8_t>(random());
        return made;
    }();
    return bytes;
}

// Every benchmark here measures its rate over PAYLOAD_SIZE bytes per iteration.
template <class Work>
void measure(benchmark::State& state, const char* key, Work work) {
    bench::measure_rate(state, key, PAYLOAD_SIZE, work);
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> copy(PAYLOAD_SIZE);
    measure(state, "memcpy_mbps", [&] {
        std::memcpy(copy.data(), payload().data(), PAYLOAD_SIZE);
        // DoNotOptimize and ClobberMemory keep the copy from being removed as dead code, since
        // copy is never read.
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    });
}

void BM_SlipEncode(benchmark::State& state) {
    std::vector<uint8_t> frame;
    // Twice the payload covers the worst case, where every byte is escaped into two, so the frame
    // never reallocates inside the timed work; clear keeps that capacity.
    frame.reserve(PAYLOAD_SIZE * 2);
    measure(state, "slip.encode_mbps", [&] {
        frame.clear();
        burnkit::VectorWriter writer(frame);
        burnkit::SlipEncoder encoder(writer);
        if (!encoder.write(payload())) state.SkipWithError("the encoder refused the payload");
        benchmark::DoNotOptimize(frame.data());
    });
}

void BM_SlipDecode(benchmark::State& state) {
    // Framed once, outside the timing. A fresh reader and decoder each iteration start from the
    // frame's first byte, with no state left from the previous pass.
    const std::vector<uint8_t> frame = testing_support::slip_frame(payload());
    std::vector<uint8_t> decoded;
    decoded.reserve(PAYLOAD_SIZE);
    measure(state, "slip.decode_mbps", [&] {
        decoded.clear();
        testing_support::SpanReader reader(frame);
        burnkit::VectorWriter sink(decoded);
        burnkit::SlipDecoder decoder;
        auto length = decoder.decode(reader, sink);
        // A decode error, or a length other than the 1,048,576 payload bytes, marks the run
        // failed.
        if (!length || *length != PAYLOAD_SIZE) state.SkipWithError("the frame did not decode whole");
        benchmark::DoNotOptimize(decoded.data());
    });
}

}  // namespace

namespace bench {

void register_slip_benchmarks(const Settings& settings) {
    settings.sized(benchmark::RegisterBenchmark("BM_Memcpy", BM_Memcpy)->Unit(benchmark::kMicrosecond));
    settings.sized(benchmark::RegisterBenchmark("BM_SlipEncode", BM_SlipEncode)->Unit(benchmark::kMicrosecond));
    settings.sized(benchmark::RegisterBenchmark("BM_SlipDecode", BM_SlipDecode)->Unit(benchmark::kMicrosecond));
}

}  // namespace bench
