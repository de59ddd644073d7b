/*
 * Renders the small payloads the flasher reports about ELF input, chip and flash detection, and
 * image formats. Each payload gets display text for users and a debug form built with debug_tuple
 * or debug_record. help_text for an unsupported format looks up the chip's facts table.
 */
#include "burnkit/errors/error_payloads.h"

#include <fmt/format.h>

#include "burnkit/errors/debug_form.h"
#include "burnkit/chips/chip_facts.h"
#include "common/debug_quote.h"

namespace burnkit {

std::string display_text(const ElfError& error) { return std::string(error.message); }
std::string debug_text(const ElfError& error) { return debug_tuple("ElfError", common::debug_quote(error.message)); }

std::string display_text(const ChipDetectError& error) {
    // The {:#x} spec prints hexadecimal with a 0x prefix.
    return fmt::format("Unrecognized magic value {:#x}", error.magic);
}
std::string debug_text(const ChipDetectError& error) {
    // std::to_string prints decimal, so the debug and display forms of one magic word differ in
    // base.
    return debug_tuple("ChipDetectError", std::to_string(error.magic));
}

std::string display_text(const FlashDetectError& error) {
    return fmt::format("Unrecognized flash id {:#x}", error.id);
}
std::string debug_text(const FlashDetectError& error) {
    // std::to_string promotes the uint8_t to int, so the id prints as a number rather than as a
    // character.
    return debug_tuple("FlashDetectError", std::to_string(error.id));
}

std::string display_text(const UnsupportedImageFormatError& error) {
    std::string text = fmt::format("Image format {} is not supported by the {}", error.format, error.chip);
    // The revision is appended only when the error knows it; otherwise the sentence ends at the
    // chip name.
    if (error.revision) text += fmt::format(" revision {}", *error.revision);
    return text;
}

std::string debug_text(const UnsupportedImageFormatError& error) {
    // The revision goes through debug_optional with a decimal formatter, so its absence shows in
    // the debug form as well.
    return debug_record(
        "UnsupportedImageFormatError",
        {{"format", std::string(debug_name(error.format))},
         {"chip", std::string(debug_name(error.chip))},
         {"revision", debug_optional(error.revision, [](uint32_t revision) { return std::to_string(revision); })}});
}

std::string help_text(const UnsupportedImageFormatError& error) {
    const ChipFacts& facts = chip_facts(error.chip);
    // The revision rule applies only when the chip's facts give a minimum direct-boot revision and
    // the refused format is direct boot. Every other case lists the chip's supported formats.
    if (facts.direct_boot_min_revision && error.format == ImageFormatKind::DirectBoot) {
        return fmt::format("The {}: only supports direct-boot starting with revision {}", error.chip,
                           *facts.direct_boot_min_revision);
    }
    return fmt::format("The following image formats are supported by the {}: {}", error.chip,
                       fmt::join(facts.image_formats, ", "));
}

}  // namespace burnkit
