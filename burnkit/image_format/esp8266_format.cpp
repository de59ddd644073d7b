/*
 * Builds the two-part ESP8266 flash layout. `irom_block` joins the IROM sections into one block at
 * their offset from IROM_BASE. `create` writes the RAM sections as records after an 8-byte header
 * (magic, record count, mode, size and frequency byte, entry), followed by the checksum, as one
 * segment at flash offset 0. `flash_segments` gives the IROM block first when there is one, and
 * OTA gives the same list.
 */
#include "burnkit/image_format/esp8266_format.h"

#include "burnkit/image_format/flash_header_codes.h"
#include "burnkit/image_format/image_checksum.h"
#include "burnkit/protocol/little_endian.h"

namespace burnkit {

namespace {

// IROM addresses minus this base are flash offsets: 0x40210000 becomes 0x10000.
constexpr uint32_t IROM_BASE = 0x40200000;
constexpr uint8_t IMAGE_MAGIC = 0xE9;

Error invalid_elf(std::string_view message) { return Error::InvalidElf{ElfError{std::string(message)}}; }

// The IROM sections joined in section order, each at its offset from the first; none without IROM.
Result<std::optional<RomSegment>> irom_block(const FirmwareImage& image) {
    SegmentSequence segments = image.rom_segments(Chip::Esp8266);
    std::optional<CodeSegment> block = segments.next();
    if (!block) return std::optional<RomSegment>();
    // Holds the start of the previous section; a section at an equal address passes the order
    // check.
    uint32_t previous = block->addr;
    for (CodeSegment& segment : segments) {
        // Joining a section that lies below an earlier one would cut that one's code away.
        if (segment.addr < previous) {
            return common::unexpected(invalid_elf("the IROM sections are not in ascending address order"));
        }
        previous = segment.addr;
        block->append_padded(segment);
    }
    // Only the block's start is moved; the data inside it keeps its offsets from the first
    // section.
    block->addr -= IROM_BASE;
    return std::optional<RomSegment>(to_rom_segment(std::move(*block)));
}

// Byte 3 of the header: the size is checked before the frequency.
Result<uint8_t> size_and_frequency(std::optional<FlashSize> size, std::optional<FlashFrequency> frequency) {
    // The size is checked before the frequency, so a bad size is the error reported. The two codes
    // are added, so each must occupy its own bits.
    auto size_code = encode_esp8266_flash_size(size.value_or(FlashSize::Flash4Mb));
    RETURN_IF_ERROR(size_code);
    auto frequency_code = encode_flash_frequency(Chip::Esp8266, frequency.value_or(FlashFrequency::Flash40M));
    RETURN_IF_ERROR(frequency_code);
    return static_cast<uint8_t>(*size_code + *frequency_code);
}

}  // namespace

Result<Esp8266Format> Esp8266Format::create(const FirmwareImage& image, std::optional<FlashMode> mode,
                                            std::optional<FlashSize> size, std::optional<FlashFrequency> frequency) {
    auto irom = irom_block(image);
    RETURN_IF_ERROR(irom);
    auto byte3 = size_and_frequency(size, frequency);
    RETURN_IF_ERROR(byte3);

    std::vector<CodeSegment> ram;
    for (CodeSegment& segment : image.ram_segments(Chip::Esp8266)) ram.push_back(std::move(segment));
    std::vector<uint8_t> main;
    // Only a capacity hint: 12 bytes per record covers its header and the most padding, and 16
    // covers the checksum line.
    main.reserve(8 + segments_total_size(image.ram_segments(Chip::Esp8266)) + 12 * ram.size() + 16);
    main.push_back(IMAGE_MAGIC);
    // Only the low 8 bits of the record count fit in this byte.
    main.push_back(static_cast<uint8_t>(ram.size()));
    main.push_back(static_cast<uint8_t>(mode.value_or(FlashMode::Dio)));
    main.push_back(*byte3);
    append_u32(main, image.entry());

    uint8_t checksum = IMAGE_CHECKSUM_SEED;
    for (const CodeSegment& segment : ram) {
        const auto bytes = segment.data.view();
        // Always 1 to 4 bytes: a length that is already a multiple of 4 still gets 4.
        const std::size_t pad = 4 - bytes.size() % 4;
        append_u32(main, segment.addr);
        // The length includes the padding, but the checksum folds in only the data bytes.
        append_u32(main, static_cast<uint32_t>(bytes.size() + pad));
        main.insert(main.end(), bytes.begin(), bytes.end());
        main.resize(main.size() + pad, 0);
        checksum = image_checksum(checksum, bytes);
    }
    append_image_checksum(main, checksum);

    return Esp8266Format(std::move(*irom), RomSegment{0, CowBytes(std::move(main))});
}

std::vector<RomSegment> Esp8266Format::flash_segments() const {
    std::vector<RomSegment> segments;
    // A firmware without IROM sections yields only the image at offset 0.
    if (irom_data_) segments.push_back(RomSegment{irom_data_->addr, CowBytes::borrowed(irom_data_->data.view())});
    segments.push_back(RomSegment{flash_segment_.addr, CowBytes::borrowed(flash_segment_.data.view())});
    return segments;
}

std::vector<RomSegment> Esp8266Format::ota_segments() const { return flash_segments(); }

}  // namespace burnkit
