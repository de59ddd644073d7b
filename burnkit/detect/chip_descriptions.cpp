/*
 * Reads identity facts from a chip over the loader link. Each public function looks up the chip's
 * ChipFacts entry and, where that fact is a variant, visits it so the overload for that source
 * kind does the register reads and bit decoding. Fixed entries answer without touching the link.
 * Register reads go in order, and the first failure becomes the whole result. Crystal frequency,
 * revision, features, MAC and block sizes are all derived this way.
 */
#include "burnkit/detect/chip_descriptions.h"

#include <initializer_list>

#include <fmt/format.h>

#include "burnkit/chips/chip_facts.h"
#include "burnkit/link/loader_connection.h"

namespace burnkit {

namespace {

constexpr uint32_t DEFAULT_CRYSTAL_MHZ = 40;
constexpr uint32_t LOW_CRYSTAL_MHZ = 26;
constexpr uint32_t DIVIDER_MASK = 0xFFFFF;

bool bit(uint32_t value, unsigned index) { return ((value >> index) & 1) != 0; }

// Index 0 is the lowest byte: byte_of(0x11223344, 2) is 0x22.
uint8_t byte_of(uint32_t value, unsigned index) { return static_cast<uint8_t>(value >> (8 * index)); }

// Reads the registers in order; the first failure ends the reads.
Result<std::vector<uint32_t>> read_words(LoaderConnection& link, std::span<const uint32_t> addresses) {
    std::vector<uint32_t> words;
    for (uint32_t address : addresses) {
        auto word = link.read_reg(address);
        RETURN_IF_ERROR(word);
        words.push_back(*word);
    }
    return words;
}

// Lets callers list addresses in braces. The list lives until the call ends, so the span stays
// valid for the reads.
Result<std::vector<uint32_t>> read_words(LoaderConnection& link, std::initializer_list<uint32_t> addresses) {
    return read_words(link, std::span<const uint32_t>(addresses.begin(), addresses.size()));
}

// The text for a known field value, or the fallback.
template <std::size_t N>
std::string_view field_text(const std::array<std::string_view, N>& known, uint32_t value, std::string_view fallback) {
    // Values at or beyond the table size, such as 3 for a three-entry table, get the fallback.
    return value < N ? known[value] : fallback;
}

Result<std::vector<std::string_view>> features_of(LoaderConnection& link, const Esp32EfuseWords& efuse) {
    auto words = read_words(link, {efuse.word3, efuse.word4, efuse.word6});
    RETURN_IF_ERROR(words);
    const uint32_t word3 = (*words)[0];
    const uint32_t word4 = (*words)[1];
    const uint32_t word6 = (*words)[2];

    // Every list starts with WiFi. BT is added when bit 1 of word3 is clear, and a clock entry
    // only when bit 13 is set.
    std::vector<std::string_view> features{"WiFi"};
    if (!bit(word3, 1)) features.emplace_back("BT");
    features.emplace_back(bit(word3, 0) ? "Single Core" : "Dual Core");
    if (bit(word3, 13)) features.emplace_back(bit(word3, 12) ? "160MHz" : "240MHz");

    auto package_word = link.read_reg(efuse.word3);
    RETURN_IF_ERROR(package_word);
    // The package number takes bits 9 to 11 of word3 as its low three bits and bit 2 as its value
    // 8. For example, word3 = 0x400 gives package 2 and so Embedded Flash; with bit 2 also set it
    // is 10, which adds neither entry.
    const uint32_t package = ((*package_word >> 9) & 7) | (bit(*package_word, 2) ? 8 : 0);
    if (package == 2 || package == 4 || package == 5 || package == 6) features.emplace_back("Embedded Flash");
    if (package == 6) features.emplace_back("Embedded PSRAM");

    if (bit(word4, 8)) features.emplace_back("VRef calibration in efuse");
    if (bit(word3, 14)) features.emplace_back("BLK3 partially reserved");
    static constexpr std::array<std::string_view, 4> CODING_SCHEMES{
        "Coding Scheme None", "Coding Scheme 3/4", "Coding Scheme Repeat (UNSUPPORTED)", "Coding Scheme Invalid"};
    // Masking with 3 keeps the index within the four entries.
    features.push_back(CODING_SCHEMES[word6 & 3]);
    return features;
}

Result<std::vector<std::string_view>> features_of(LoaderConnection& link, const Esp32s2EfuseWords& efuse) {
    auto words = read_words(link, {efuse.flash_psram, efuse.flash_psram, efuse.calibration});
    RETURN_IF_ERROR(words);
    static constexpr std::array<std::string_view, 3> FLASH{"No Embedded Flash", "Embedded Flash 2MB",
                                                            "Embedded Flash 4MB"};
    static constexpr std::array<std::string_view, 3> PSRAM{"No Embedded PSRAM", "Embedded PSRAM 2MB",
                                                            "Embedded PSRAM 4MB"};
    static constexpr std::array<std::string_view, 3> CALIBRATION{
        "No calibration in BLK2 of efuse", "ADC and temperature sensor calibration in BLK2 of efuse V1",
        "ADC and temperature sensor calibration in BLK2 of efuse V2"};
    // Flash size comes from bits 21 to 24, PSRAM from bits 28 to 31, and calibration from bits 4
    // to 6. A field value of 3 or more falls back to the Unknown text.
    return std::vector<std::string_view>{
        "WiFi",
        field_text(FLASH, ((*words)[0] >> 21) & 0xF, "Unknown Embedded Flash"),
        field_text(PSRAM, (*words)[1] >> 28, "Unknown Embedded PSRAM"),
        field_text(CALIBRATION, ((*words)[2] >> 4) & 7, "Unknown Calibration in BLK2"),
    };
}

Result<std::vector<std::string_view>> features_of(LoaderConnection&, const FixedFeatures& fixed) {
    return std::vector<std::string_view>(fixed.features.begin(), fixed.features.end());
}

Result<std::optional<uint32_t>> revision_of(LoaderConnection&, NoRevision) { return std::optional<uint32_t>(); }

Result<std::optional<uint32_t>> revision_of(LoaderConnection& link, const Esp32EfuseWords& efuse) {
    auto words = read_words(link, {efuse.word3, efuse.word5, efuse.apb_date});
    RETURN_IF_ERROR(words);
    // The revision steps up as each check passes. Bit 15 of word3 clear gives 0, bit 20 of the
    // second word clear gives 1, and otherwise bit 31 of the third word picks 3 over 2.
    if (!bit((*words)[0], 15)) return std::optional<uint32_t>(0);
    if (!bit((*words)[1], 20)) return std::optional<uint32_t>(1);
    return std::optional<uint32_t>(bit((*words)[2], 31) ? 3 : 2);
}

Result<std::optional<uint32_t>> revision_of(LoaderConnection& link, const RevisionField& field) {
    return link.read_reg(field.address).transform(
        [&field](uint32_t word) { return std::optional<uint32_t>((word >> field.shift) & field.mask); });
}

Result<std::array<uint8_t, 6>> mac_of(LoaderConnection& link, const Esp8266Mac& mac) {
    auto words = read_words(link, mac.words);
    RETURN_IF_ERROR(words);
    const uint32_t w0 = (*words)[0];
    const uint32_t w1 = (*words)[1];
    const uint32_t w3 = (*words)[2];
    std::array<uint8_t, 3> prefix{0x18, 0xFE, 0x34};
    // A nonzero third word supplies the prefix from its three low bytes. Otherwise a nonzero byte
    // 2 of the second word selects the other fixed prefix, and the default stays when both are
    // zero.
    if (w3 != 0) {
        prefix = {byte_of(w3, 2), byte_of(w3, 1), byte_of(w3, 0)};
    } else if (byte_of(w1, 2) != 0) {
        prefix = {0xAC, 0xD0, 0x74};
    }
    // For example, a third word of 0, a second word of 0x00000A0B and a first word of 0x0C000000
    // give 18:fe:34:0a:0b:0c.
    return std::array<uint8_t, 6>{prefix[0], prefix[1], prefix[2], byte_of(w1, 1), byte_of(w1, 0), byte_of(w0, 3)};
}

Result<std::array<uint8_t, 6>> mac_of(LoaderConnection& link, const EfuseMac& mac) {
    auto words = read_words(link, {mac.low, mac.low + 4});
    RETURN_IF_ERROR(words);
    const uint32_t low = (*words)[0];
    const uint32_t high = (*words)[1];
    // The word at `low + 4` supplies the first two bytes. For example, low = 0x33445566 and high =
    // 0x00001122 give 11:22:33:44:55:66.
    return std::array<uint8_t, 6>{byte_of(high, 1), byte_of(high, 0), byte_of(low, 3),
                                  byte_of(low, 2),  byte_of(low, 1),  byte_of(low, 0)};
}

Result<bool> reads_usb_otg(LoaderConnection& link, const UsbOtg& otg) {
    return link.read_reg(otg.uart_device_register).transform([&otg](uint32_t device) {
        // True only when the register holds exactly the USB-OTG device value.
        return device == otg.usb_otg_device;
    });
}

}  // namespace

Result<Chip> chip_from_magic(uint32_t magic) {
    for (Chip chip : ALL_CHIPS) {
        // Chips are tried in ALL_CHIPS order, so the first whose magic set holds the word wins.
        if (chip_facts(chip).magic_words.contains(magic)) return chip;
    }
    return common::unexpected(Error(Error::UnrecognizedChip{ChipDetectError{magic}}));
}

Result<uint32_t> chip_crystal_frequency(Chip chip, LoaderConnection& link) {
    const auto& rule = chip_facts(chip).crystal;
    // Chips without a crystal rule report 40 MHz without any read.
    if (!rule) return DEFAULT_CRYSTAL_MHZ;
    auto divider = link.read_reg(rule->divider_register);
    RETURN_IF_ERROR(divider);
    auto baud = link.port().baud_rate();
    if (!baud) return common::unexpected(Error(connection_error_from_serial(std::move(baud).error())));
    // The product wraps like the 32-bit arithmetic it is defined by.
    const uint32_t product = *baud * (*divider & DIVIDER_MASK);
    // A product at or above the rule's threshold means 40 MHz; anything below it means 26 MHz.
    return product >= rule->threshold ? DEFAULT_CRYSTAL_MHZ : LOW_CRYSTAL_MHZ;
}

Result<std::optional<uint32_t>> chip_revision(Chip chip, LoaderConnection& link) {
    return std::visit([&link](const auto& source) { return revision_of(link, source); }, chip_facts(chip).revision);
}

Result<std::vector<std::string_view>> chip_features(Chip chip, LoaderConnection& link) {
    return std::visit([&link](const auto& source) { return features_of(link, source); }, chip_facts(chip).features);
}

Result<std::string> chip_mac_address(Chip chip, LoaderConnection& link) {
    return std::visit([&link](const auto& source) { return mac_of(link, source); }, chip_facts(chip).mac)
        .transform([](const std::array<uint8_t, 6>& mac) { return mac_to_string(mac); });
}

std::string mac_to_string(std::span<const uint8_t> bytes) {
    // Each byte becomes two lower-case hex digits: {0x0a, 0xff} gives "0a:ff", and an empty span
    // gives an empty string.
    return fmt::format("{:02x}", fmt::join(bytes, ":"));
}

// Requires the ESP32-S2 facts to carry a UsbOtg entry, which is dereferenced here.
Result<bool> uses_usb_otg(LoaderConnection& link) { return reads_usb_otg(link, *chip_facts(Chip::Esp32s2).usb_otg); }

Result<BlockSizes> loader_block_sizes(Chip chip, LoaderConnection& link) {
    const ChipFacts& facts = chip_facts(chip);
    // Chips without a USB-OTG entry use their usual sizes with no register read.
    if (!facts.usb_otg) return facts.block_sizes;
    const UsbOtg& otg = *facts.usb_otg;
    return reads_usb_otg(link, otg).transform([&](bool over_usb_otg) {
        return over_usb_otg ? otg.block_sizes : facts.block_sizes;
    });
}

}  // namespace burnkit
