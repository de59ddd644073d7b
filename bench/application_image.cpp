#include "bench/application_image.h"

#include "burnkit/chips/chip_facts.h"
#include "burnkit/elf/elf_firmware_image.h"
#include "burnkit/errors/error.h"
#include "burnkit/image_format/esp32_bootloader_format.h"
#include "tests/support/fixtures/elf_builder.h"
#include "tests/support/fixtures/synthetic_bootloader.h"

namespace bench {

namespace {

// The image header, the extended header and the segment's record header: code placed this far into
// a 64 KB page of the flash map lands where it maps without padding records.
constexpr uint32_t CODE_OFFSET_IN_PAGE = 0x20;

}  // namespace

common::Result<std::vector<uint8_t>, std::string> application_image(burnkit::Chip chip,
                                                                    std::span<const uint8_t> code) {
    const burnkit::ChipFacts& facts = burnkit::chip_facts(chip);
    if (!facts.image_params) return common::unexpected(std::string("this chip takes no application image"));
    const uint32_t addr = facts.flash_mapped.front().start + CODE_OFFSET_IN_PAGE;
    const std::vector<uint8_t> elf = testing_support::build_elf(
        false, addr, {{.addr = addr, .bytes = std::vector<uint8_t>(code.begin(), code.end())}}, {});
    auto parsed = burnkit::ElfFirmwareImage::parse(elf);
    if (!parsed) return common::unexpected(std::string("the firmware's ELF file does not parse"));
    // The build's bootloader and table are not part of firmware.bin; any will do.
    auto format = burnkit::Esp32BootloaderFormat::create(*parsed, chip, *facts.image_params, std::nullopt,
                                                         std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                         testing_support::bootloader_table_for_all());
    if (!format) return common::unexpected(burnkit::display_text(format.error()));
    const auto image = format->ota_segments().front().data.view();
    return std::vector<uint8_t>(image.begin(), image.end());
}

}  // namespace bench
