/*
 * Builds an ESP-IDF application image from a firmware and pairs it with a second-stage bootloader
 * and a partition table in binary form. `create` takes the given bootloader or the chip's built-in
 * one and patches its header bytes 2 and 3 for the requested mode, size and frequency. It merges
 * the firmware's flash and RAM segments and writes them as records through `ImageBody`, which
 * keeps the running checksum and the record count. RAM data fills the gaps that align each flash
 * segment to its address modulo 64 KB, and any RAM left over follows the flash segments. The
 * checksum, the record count and a SHA-256 digest are added last, and the image must fit the
 * application partition.
 */
#include "burnkit/image_format/esp32_bootloader_format.h"

#include <algorithm>
#include <deque>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "burnkit/image_format/bootloader_check.h"
#include "burnkit/image_format/flash_header_codes.h"
#include "burnkit/image_format/image_checksum.h"
#include "burnkit/partition_table/partition_table_binary.h"
#include "burnkit/protocol/little_endian.h"
#include "common/broken_assumption.h"
#include "common/console.h"

namespace burnkit {

namespace {

constexpr uint8_t IMAGE_MAGIC = 0xE9;
// Each flash segment's data must sit at an image offset congruent to its address modulo this page
// size.
constexpr uint32_t FLASH_PAGE = 0x10000;
// Every record starts with an 8-byte header: a 4-byte address, then a 4-byte length.
constexpr uint32_t RECORD_HEADER = 8;
// No flash segment's data may end this close after a 64 KB boundary of the image.
constexpr uint32_t TAIL_ROOM = 0x24;
constexpr std::size_t SHA256_SIZE = 32;

Error invalid_elf(std::string_view message) { return Error::InvalidElf{ElfError{std::string(message)}}; }

// With a flash size, the default app partition runs from app_addr to the end of flash: 4 MB with
// app_addr 0x10000 gives 0x3F0000 bytes. Without one, params.app_size is used.
PartitionTable table_or_default(std::optional<PartitionTable> given, const ImageParams& p,
                                std::optional<FlashSize> size) {
    if (given) return std::move(*given);
    const uint32_t app_size = size ? flash_size_bytes(*size) - p.app_addr : p.app_size;
    return default_partition_table(p.nvs_addr, p.nvs_size, p.phy_init_data_addr, p.phy_init_data_size, p.app_addr,
                                   app_size);
}

// Byte 3 after the size and frequency asked for; the size's error wins.
Result<uint8_t> size_and_frequency(Chip chip, uint8_t byte3, std::optional<FlashSize> size,
                                   std::optional<FlashFrequency> frequency) {
    if (size) {
        auto code = encode_flash_size(*size);
        RETURN_IF_ERROR(code);
        // The size code replaces the high nibble. The old low nibble is kept only when no
        // frequency will overwrite it: byte 0x1F with size code 0x20 gives 0x2F.
        byte3 = static_cast<uint8_t>((frequency ? 0 : byte3 & 0x0F) + *code);
    }
    if (frequency) {
        auto code = encode_flash_frequency(chip, *frequency);
        RETURN_IF_ERROR(code);
        // Keeps the size nibble and adds the frequency code below it.
        byte3 = static_cast<uint8_t>((byte3 & 0xF0) + *code);
    }
    return byte3;
}

// Drains the segment sequence into a vector so that it can be sorted and merged.
std::vector<CodeSegment> collected(SegmentSequence segments) {
    std::vector<CodeSegment> out;
    for (CodeSegment& segment : segments) out.push_back(std::move(segment));
    return out;
}

// The application partition: "factory", else the first app partition.
const Partition* app_partition(const PartitionTable& table) {
    const auto& parts = table.partitions;
    auto found = std::find_if(parts.begin(), parts.end(), [](const Partition& p) { return p.name == "factory"; });
    if (found == parts.end()) {
        // Runs only when no partition is named "factory"; it takes the first partition of the App
        // type.
        found = std::find_if(parts.begin(), parts.end(), [](const Partition& p) { return p.ty == PartitionType(CoreType::App); });
    }
    // Null when the table has neither partition; create turns that into NoAppError.
    return found == parts.end() ? nullptr : &*found;
}

std::array<uint8_t, SHA256_SIZE> sha256(std::span<const uint8_t> bytes) {
    std::array<uint8_t, SHA256_SIZE> digest{};
    unsigned int length = 0;
    // Uses OpenSSL's one-shot digest. A failure is treated as a broken assumption, not returned as
    // an error.
    const bool done = EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) == 1;
    common::assume(done && length == SHA256_SIZE, "SHA-256 failed");
    return digest;
}

// The records of the application image after its header.
class ImageBody {
public:
    // Writes into the caller's vector, which must outlive this object. The count includes the zero
    // padding records and is written to header byte 1.
    explicit ImageBody(std::vector<uint8_t>& image) : image_(image) {}

    void save(const CodeSegment& segment) {
        checksum_ = save_segment(image_, segment, checksum_);
        ++count_;
    }

    // Fills the image up to where the segment's data lands at an offset congruent to its address
    // modulo 64 KB, with RAM data where it fits and zero records elsewhere.
    void align_for(const CodeSegment& segment, std::deque<CodeSegment>& ram) {
        for (;;) {
            // The gap between the end of the next record header and the offset the segment needs.
            // Unsigned wrap-around does no harm because 64 KB divides 2^32. With length 0x18 and
            // address 0x3F400100, the result is 0xE0.
            const uint32_t pad = (segment.addr - RECORD_HEADER - length()) % FLASH_PAGE;
            if (pad == 0) return;
            // The padding record's own 8-byte header comes out of pad. When pad is 8 or less, no
            // data fits, so the padding reaches into the next page: pad 4 gives n = 0xFFFC. From
            // the example above, pad 0xE0 gives n = 0xD8, and the next round yields pad 0.
            const uint32_t n = pad > RECORD_HEADER ? pad - RECORD_HEADER : pad + FLASH_PAGE - RECORD_HEADER;
            // Pieces of 8 bytes or fewer are not used. The loop recomputes pad after each record,
            // so a RAM piece shorter than n just leads to another round. The front RAM segment is
            // dropped once it is emptied.
            if (n > RECORD_HEADER && !ram.empty()) {
                save(ram.front().split_off(n));
                if (ram.front().size() == 0) ram.pop_front();
            } else {
                // A zero record has address 0, length n and n zero bytes. It leaves the checksum
                // unchanged but counts as a record.
                append_u32(image_, 0);
                append_u32(image_, n);
                image_.resize(image_.size() + n, 0);
                ++count_;
            }
        }
    }

    uint32_t length() const { return static_cast<uint32_t>(image_.size()); }
    uint8_t checksum() const { return checksum_; }
    std::size_t count() const { return count_; }

private:
    std::vector<uint8_t>& image_;
    uint8_t checksum_ = IMAGE_CHECKSUM_SEED;
    std::size_t count_ = 0;
};

}  // namespace

std::vector<CodeSegment> merge_adjacent_segments(std::vector<CodeSegment> segments) {
    // The stable sort keeps segments with equal addresses in input order.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const CodeSegment& a, const CodeSegment& b) { return a.addr < b.addr; });
    std::vector<CodeSegment> merged;
    for (CodeSegment& segment : segments) {
        if (!merged.empty() &&
            segment.addr == static_cast<uint32_t>(merged.back().addr + merged.back().size())) {
            merged.back().append(segment.data.view());
        } else {
            merged.push_back(std::move(segment));
        }
    }
    return merged;
}

uint8_t save_segment(std::vector<uint8_t>& image, const CodeSegment& segment, uint8_t checksum) {
    const auto bytes = segment.data.view();
    // Pads to a multiple of 4: 5 bytes get 3 zero bytes and a length field of 8. The checksum
    // covers only the real data bytes.
    const std::size_t pad = (4 - bytes.size() % 4) % 4;
    append_u32(image, segment.addr);
    append_u32(image, static_cast<uint32_t>(bytes.size() + pad));
    image.insert(image.end(), bytes.begin(), bytes.end());
    image.resize(image.size() + pad, 0);
    return image_checksum(checksum, bytes);
}

Result<Esp32BootloaderFormat> Esp32BootloaderFormat::create(
    const FirmwareImage& firmware, Chip chip, const ImageParams& params, std::optional<PartitionTable> given_table,
    std::optional<std::vector<uint8_t>> given_bootloader, std::optional<FlashMode> mode,
    std::optional<FlashSize> size, std::optional<FlashFrequency> frequency, const BootloaderTable& bootloaders) {
    const PartitionTable table = table_or_default(std::move(given_table), params, size);

    CowBytes bootloader;
    if (given_bootloader) {
        // A bootloader built for another chip would leave the board unable to boot.
        if (chip_image_fault(chip, *given_bootloader)) return common::unexpected(Error(Error::InvalidBootloader{}));
        bootloader = CowBytes(std::move(*given_bootloader));
    } else {
        auto builtin = builtin_bootloader(chip, bootloaders);
        if (!builtin) return common::unexpected(Error(Error::MissingProgramData{std::move(builtin).error()}));
        bootloader = CowBytes::borrowed(*builtin);
    }
    // Shorter than an image header: nothing to read the mode and sizes from.
    if (bootloader.size() < 8 || bootloader.view()[0] != IMAGE_MAGIC) {
        return common::unexpected(Error(Error::InvalidBootloader{}));
    }

    // The bootloader's own mode byte is kept when no mode is given. The same byte goes into the
    // application header.
    uint8_t mode_byte = bootloader.view()[2];
    if (mode) {
        mode_byte = static_cast<uint8_t>(*mode);
        bootloader.to_mut()[2] = mode_byte;
    }
    // Also used unchanged in the application header when neither a size nor a frequency is given.
    auto byte3 = size_and_frequency(chip, bootloader.view()[3], size, frequency);
    RETURN_IF_ERROR(byte3);
    if (size || frequency) bootloader.to_mut()[3] = *byte3;

    std::vector<CodeSegment> flash = merge_adjacent_segments(collected(firmware.rom_segments(chip)));
    const std::vector<CodeSegment> ram_sorted = merge_adjacent_segments(collected(firmware.ram_segments(chip)));
    // A flash segment off a 4-byte boundary cannot be placed by 4-byte records.
    if (std::any_of(flash.begin(), flash.end(), [](const CodeSegment& s) { return s.addr % 4 != 0; })) {
        return common::unexpected(invalid_elf("a flash segment's address is not a multiple of 4"));
    }

    std::vector<uint8_t> image;
    // Only a capacity hint: room for all segment data plus four pages of alignment padding.
    image.reserve(segments_total_size(firmware.segments()) + 4 * FLASH_PAGE);
    // Byte 1 is a placeholder for the record count, which is filled in once all records are
    // written.
    image.insert(image.end(), {bootloader.view()[0], bootloader.view()[1], mode_byte, *byte3});
    append_u32(image, firmware.entry());
    image.push_back(0xEE);
    image.resize(image.size() + 3, 0);
    append_u16(image, params.chip_id);
    image.resize(image.size() + 9, 0);
    // Byte 23 completes the 24-byte header. In the ESP-IDF format, setting it to 1 means a SHA-256
    // digest follows the image, as appended below.
    image.push_back(1);

    ImageBody body(image);
    std::deque<CodeSegment> ram(ram_sorted.begin(), ram_sorted.end());
    // Flash segments go in address order, each aligned first, so RAM data can fill the gaps before
    // it.
    for (CodeSegment& segment : flash) {
        body.align_for(segment, ram);
        // Where this segment's data would end within its 64 KB page. An end inside the first 0x24
        // bytes gets zero bytes: r = 0x10 adds 0x14 bytes, so the data ends at 0x24.
        const uint32_t r = (body.length() + RECORD_HEADER + static_cast<uint32_t>(segment.size())) % FLASH_PAGE;
        if (r < TAIL_ROOM) segment.data.to_mut().resize(segment.size() + (TAIL_ROOM - r), 0);
        body.save(segment);
    }
    // The RAM left after the alignment gaps are filled, including the rest of a segment that was
    // partly used.
    for (const CodeSegment& segment : ram) body.save(segment);
    append_image_checksum(image, body.checksum());
    // Only the low 8 bits of the record count fit in the header.
    image[1] = static_cast<uint8_t>(body.count());
    // The digest covers the whole image, checksum included, and is appended after it.
    const auto digest = sha256(image);
    image.insert(image.end(), digest.begin(), digest.end());

    const Partition* app = app_partition(table);
    if (app == nullptr) {
        return common::unexpected(Error(Error::MalformedPartitionTable{PartitionTableError(NoAppError{})}));
    }
    // An app partition of size 0 gives an infinite percentage, which is then reported as
    // ElfTooBig. The line is printed before the check, so it also appears when the image is too
    // big.
    const float percent = static_cast<float>(image.size()) / static_cast<float>(app->size) * 100.0f;
    common::print_out(fmt::format("App/part. size:    {}/{} bytes, {:.2f}%\n", image.size(), app->size, percent));
    if (percent > 100.0f) return common::unexpected(Error(Error::ElfTooBig{}));

    // The table is encoded here, so a table that cannot be written fails create instead of a later
    // flash.
    auto table_bytes = partition_table_to_bin(table);
    if (!table_bytes) return common::unexpected(Error(Error::MalformedPartitionTable{std::move(table_bytes).error()}));
    // The application image is placed at the app partition's offset.
    return Esp32BootloaderFormat(params, std::move(bootloader), std::move(*table_bytes),
                                 RomSegment{app->offset, CowBytes(std::move(image))});
}

std::vector<RomSegment> Esp32BootloaderFormat::flash_segments() const {
    // In writing order: the bootloader, the table, then the application. The views borrow from
    // this object.
    return {RomSegment{params_.boot_addr, CowBytes::borrowed(bootloader_.view())},
            RomSegment{params_.partition_table_addr, CowBytes::borrowed(partition_table_)},
            RomSegment{flash_segment_.addr, CowBytes::borrowed(flash_segment_.data.view())}};
}

std::vector<RomSegment> Esp32BootloaderFormat::ota_segments() const {
    // An over-the-air update writes only the application, at its partition offset.
    return {RomSegment{flash_segment_.addr, CowBytes::borrowed(flash_segment_.data.view())}};
}

}  // namespace burnkit
