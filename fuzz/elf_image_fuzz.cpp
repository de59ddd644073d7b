// ELF files: one that parses is built into each image format for a few chips; every built image is read
// whole, and each application image's header names as many segments as the image holds.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "burnkit/elf/elf_firmware_image.h"
#include "burnkit/image_format/get_flash_image.h"
#include "fuzz/support/replay_port.h"

namespace {

using namespace burnkit;

// A made-up bootloader header (3 segments, DIO, 4 MB) lent to every chip that boots through one.
constexpr std::array<uint8_t, 16> BOOTLOADER{0xE9, 0x03, 0x02, 0x2F, 0x00, 0x00, 0x38, 0x40,
                                             0xEE, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
constexpr uint8_t IMAGE_MAGIC = 0xE9;
constexpr std::size_t SEGMENT_HEADER_SIZE = 8;
// Larger files only repeat what smaller ones reach, at a cost per run.
constexpr std::size_t MAX_INPUT_SIZE = 16384;

BootloaderTable bootloaders() {
    BootloaderTable table{};
    for (Chip chip : ALL_CHIPS) {
        if (chip != Chip::Esp8266) table[static_cast<std::size_t>(chip)] = BOOTLOADER;
    }
    return table;
}

uint32_t u32_at(std::span<const uint8_t> bytes, std::size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | uint32_t{bytes[offset + 3]} << 24;
}

// The image's header (of `header_size` bytes) names its segment count; the segments must fit in it.
void check_image(std::span<const uint8_t> image, std::size_t header_size) {
    if (image.size() < header_size || image[0] != IMAGE_MAGIC) fuzzing::oracle_failed("an image without its header");
    std::size_t at = header_size;
    for (unsigned i = 0; i < image[1]; ++i) {
        if (image.size() - at < SEGMENT_HEADER_SIZE) fuzzing::oracle_failed("an image with fewer segments than named");
        const uint32_t length = u32_at(image, at + 4);
        at += SEGMENT_HEADER_SIZE;
        if (image.size() - at < length) fuzzing::oracle_failed("a segment longer than its image");
        at += length;
    }
}

// Touches every byte, so that a segment borrowing freed or foreign memory shows.
void read_all(const std::vector<RomSegment>& segments) {
    volatile uint8_t sum = 0;
    for (const auto& segment : segments) {
        for (uint8_t byte : segment.data.view()) sum = static_cast<uint8_t>(sum + byte);
    }
}

struct Build {
    Chip chip;
    std::optional<ImageFormatKind> format;
};

constexpr std::array<Build, 5> BUILDS{{{Chip::Esp8266, std::nullopt},
                                       {Chip::Esp32, ImageFormatKind::Bootloader},
                                       {Chip::Esp32c3, ImageFormatKind::Bootloader},
                                       {Chip::Esp32c3, ImageFormatKind::DirectBoot},
                                       {Chip::Esp32s3, ImageFormatKind::Bootloader}}};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The bootloader format prints a size line per build.
    return std::freopen("/dev/null", "w", stdout) == nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > MAX_INPUT_SIZE) return 0;
    const auto elf = ElfFirmwareImage::parse(std::span<const uint8_t>(data, size));
    if (!elf) return 0;
    const BootloaderTable table = bootloaders();
    for (const Build& build : BUILDS) {
        const auto image = get_flash_image(*elf, build.chip, std::nullopt, std::nullopt, build.format, std::nullopt,
                                           std::nullopt, std::nullopt, std::nullopt, table);
        if (!image) continue;
        const auto flash = (*image)->flash_segments();
        const auto ota = (*image)->ota_segments();
        read_all(flash);
        read_all(ota);
        if (build.chip == Chip::Esp8266) {
            // The image at offset 0 comes last: an IROM block may be placed at 0 as well, and only the
            // flasher's write plan refuses that.
            if (flash.back().addr != 0) fuzzing::oracle_failed("an ESP8266 image not at flash offset 0");
            check_image(flash.back().data.view(), SEGMENT_HEADER_SIZE);
        } else if (build.format == ImageFormatKind::Bootloader) {
            if (ota.size() != 1) fuzzing::oracle_failed("an application image in more than one piece");
            check_image(ota[0].data.view(), 24);
        }
    }
    return 0;
}
