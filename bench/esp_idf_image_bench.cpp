// Building the ESP-IDF application image of a 3 MB ELF, against SHA-256 over the same bytes.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <vector>

#include "bench/suite.h"
#include "bench/summary.h"
#include "burnkit/elf/elf_firmware_image.h"
#include "burnkit/image_format/esp32_bootloader_format.h"
#include "tests/support/fixtures/elf_builder.h"

namespace {

using namespace burnkit;

// Byte i is the low eight bits of i * 31 + seed. With seed 1, bytes 0, 1, 2 are 1, 32, 63, and the
// pattern repeats every 256 bytes; the four segments differ only by their seed.
std::vector<uint8_t> filled(std::size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + seed);
    return bytes;
}

// The ESP32-C3 fixture's layout grown to 3 MB: flash code and constants, then IRAM and DRAM.
const std::vector<uint8_t>& elf_3mb() {
    // Built once on first call and shared by both benchmarks, so the ELF build is not timed and
    // the SHA-256 baseline hashes exactly the bytes the image build reads. The segment sizes
    // 0x180000 + 0x140000 + 0x30000 + 0x10000 add up to 3 MB.
    static const std::vector<uint8_t> elf = testing_support::build_elf(
        false, 0x42000020,
        {{.addr = 0x42000020, .bytes = filled(0x180000, 1)},
         {.addr = 0x3C000020, .bytes = filled(0x140000, 2)},
         {.addr = 0x40380000, .bytes = filled(0x30000, 3)},
         {.addr = 0x3FC88000, .bytes = filled(0x10000, 4)}},
        {});
    return elf;
}

const std::vector<uint8_t> BOOTLOADER = {0xE9, 0x03, 0x02, 0x2F, 0x00, 0x00, 0x38, 0x40};

void BM_EspIdfImage(benchmark::State& state) {
    const auto& elf = elf_3mb();
    auto image = ElfFirmwareImage::parse(elf);
    if (!image) {
        state.SkipWithError("the ELF file does not parse");
        return;
    }
    // Only the ESP32-C3 slot of the table is filled, with the BOOTLOADER bytes above; every other
    // chip's entry stays empty.
    BootloaderTable bootloaders{};
    bootloaders[static_cast<std::size_t>(Chip::Esp32c3)] = BOOTLOADER;
    bench::measure_rate(state, "image.esp_idf_mbps", elf.size(), [&] {
        // Parsing happens once outside the timed work, so each iteration measures only create. The
        // rate is per byte of the ELF file, not of the image built.
        auto format = Esp32BootloaderFormat::create(*image, Chip::Esp32c3, *chip_facts(Chip::Esp32c3).image_params,
                                                    std::nullopt, std::nullopt, std::nullopt, FlashSize::Flash4Mb,
                                                    std::nullopt, bootloaders);
        if (!format) state.SkipWithError("the image was refused");
        benchmark::DoNotOptimize(format);
    });
}

void BM_Sha256SameBytes(benchmark::State& state) {
    const auto& elf = elf_3mb();
    std::array<uint8_t, 32> digest{};
    bench::measure_rate(state, "image.sha256_mbps", elf.size(), [&] {
        unsigned int length = 0;
        // The digest length written back is not checked; DoNotOptimize keeps the hash from being
        // dropped as unused.
        EVP_Digest(elf.data(), elf.size(), digest.data(), &length, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    });
}
}  // namespace

namespace bench {

void register_esp_idf_image_benchmarks(const Settings& settings) {
    settings.sized(benchmark::RegisterBenchmark("BM_EspIdfImage", BM_EspIdfImage)->Unit(benchmark::kMillisecond));
    settings.sized(
        benchmark::RegisterBenchmark("BM_Sha256SameBytes", BM_Sha256SameBytes)->Unit(benchmark::kMillisecond));
}

}  // namespace bench
