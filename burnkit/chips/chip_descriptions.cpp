/*
 * Answers questions about a connected chip by reading its registers through a LoaderConnection:
 * which chip it is, its crystal frequency, silicon revision, features and factory MAC address.
 * Public functions switch on Chip or look up the local CHIP_FACTS row and hand off to helpers that
 * batch reads with read_words and then decode bit fields. A failed read returns its error at once
 * through RETURN_IF_ERROR, so no partly decoded value escapes.
 */
#include "burnkit/chips/chip_descriptions.h"

#include <algorithm>
#include <initializer_list>

#include <fmt/format.h>

#include "burnkit/link/loader_connection.h"

namespace burnkit {

namespace {

struct MagicWord {
    uint32_t magic;
    Chip chip;
};

// Searched front to back by chip_from_magic; each word maps to one chip, while Esp32c2 and Esp32c3
// each answer to two words.
constexpr std::array<MagicWord, 8> MAGIC_WORDS{{
    {0x00F01D83, Chip::Esp32},
    {0x6F51306F, Chip::Esp32c2},
    {0x7C41A06F, Chip::Esp32c2},
    {0x1B31506F, Chip::Esp32c3},
    {0x6921506F, Chip::Esp32c3},
    {0x000007C6, Chip::Esp32s2},
    {0x00000009, Chip::Esp32s3},
    {0xFFF0C101, Chip::Esp8266},
}};

// The UART clock divider tells the crystal: baud rate times divider reaches the threshold with 40 MHz.
struct CrystalRule {
    uint32_t divider_register;
    uint32_t threshold;
};

struct ChipFacts {
    std::optional<CrystalRule> crystal;  // absent: always 40 MHz
    uint32_t mac_low = 0;                // lower eFuse word of the MAC; the ESP8266 has its own layout
};

// Indexed by Chip.
constexpr std::array<ChipFacts, ALL_CHIPS.size()> CHIP_FACTS{{
    {CrystalRule{0x3FF40014, 34'000'000}, 0x3FF5A004},  // Esp32
    {std::nullopt, 0x60008814},                          // Esp32c2
    {std::nullopt, 0x60008844},                          // Esp32c3
    {std::nullopt, 0x3F41A044},                          // Esp32s2
    {std::nullopt, 0x60007044},                          // Esp32s3
    {CrystalRule{0x60000014, 68'000'000}, 0},            // Esp8266
}};

// Indexes CHIP_FACTS by the enum's numeric value, so the table rows must follow the order of Chip.
const ChipFacts& facts(Chip chip) { return CHIP_FACTS[static_cast<std::size_t>(chip)]; }

constexpr uint32_t DEFAULT_CRYSTAL_MHZ = 40;
constexpr uint32_t LOW_CRYSTAL_MHZ = 26;
constexpr uint32_t DIVIDER_MASK = 0xFFFFF;

// Registers read over the loader.
enum Register : uint32_t {
    ESP32_EFUSE_WORD3 = 0x3FF5A00C,
    ESP32_EFUSE_WORD4 = 0x3FF5A010,
    ESP32_EFUSE_WORD5 = 0x3FF5A014,
    ESP32_EFUSE_WORD6 = 0x3FF5A018,
    ESP32_APB_DATE = 0x3FF6607C,
    ESP32C_REVISION_WORD = 0x60008850,
    ESP32S2_FLASH_PSRAM_WORD = 0x3F41A050,
    ESP32S2_CALIBRATION_WORD = 0x3F41A06C,
    ESP32S2_UART_DEVICE = 0x3FFFFD14,
};
constexpr uint32_t ESP32S2_USB_OTG_DEVICE = 2;
// Read in this order; esp8266_mac names the results w0, w1 and w3 after these addresses.
constexpr std::array<uint32_t, 3> ESP8266_MAC_WORDS{0x3FF00050, 0x3FF00054, 0x3FF0005C};

bool bit(uint32_t value, unsigned index) { return ((value >> index) & 1) != 0; }

// Byte 0 is the least significant: byte_of(0x11223344, 1) is 0x33.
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

Result<std::vector<uint32_t>> read_words(LoaderConnection& link, std::initializer_list<uint32_t> addresses) {
    return read_words(link, std::span<const uint32_t>(addresses.begin(), addresses.size()));
}

// The text for a known field value, or the fallback.
template <std::size_t N>
std::string_view field_text(const std::array<std::string_view, N>& known, uint32_t value, std::string_view fallback) {
    // Values from N upward, which a wider bit field can hold, get the fallback text instead of an
    // out-of-range index.
    return value < N ? known[value] : fallback;
}

Result<std::vector<std::string_view>> esp32_features(LoaderConnection& link) {
    auto words = read_words(link, {ESP32_EFUSE_WORD3, ESP32_EFUSE_WORD4, ESP32_EFUSE_WORD6});
    RETURN_IF_ERROR(words);
    const uint32_t word3 = (*words)[0];
    const uint32_t word4 = (*words)[1];
    const uint32_t word6 = (*words)[2];

    // Bit 1 of word 3 set drops BT; bit 0 picks one core or two; a speed entry appears only when
    // bit 13 is set, and then bit 12 picks 160 over 240 MHz.
    std::vector<std::string_view> features{"WiFi"};
    if (!bit(word3, 1)) features.emplace_back("BT");
    features.emplace_back(bit(word3, 0) ? "Single Core" : "Dual Core");
    if (bit(word3, 13)) features.emplace_back(bit(word3, 12) ? "160MHz" : "240MHz");

    auto package_word = link.read_reg(ESP32_EFUSE_WORD3);
    RETURN_IF_ERROR(package_word);
    // Bits 9 to 11 give the package and bit 2 adds 8: a field of 2 with bit 2 clear gives 2
    // (embedded flash), while the same field with bit 2 set gives 10 (neither entry).
    const uint32_t package = ((*package_word >> 9) & 7) | (bit(*package_word, 2) ? 8 : 0);
    if (package == 2 || package == 4 || package == 5 || package == 6) features.emplace_back("Embedded Flash");
    if (package == 6) features.emplace_back("Embedded PSRAM");

    if (bit(word4, 8)) features.emplace_back("VRef calibration in efuse");
    if (bit(word3, 14)) features.emplace_back("BLK3 partially reserved");
    static constexpr std::array<std::string_view, 4> CODING_SCHEMES{
        "Coding Scheme None", "Coding Scheme 3/4", "Coding Scheme Repeat (UNSUPPORTED)", "Coding Scheme Invalid"};
    features.push_back(CODING_SCHEMES[word6 & 3]);
    return features;
}

Result<std::vector<std::string_view>> esp32s2_features(LoaderConnection& link) {
    auto words = read_words(link, {ESP32S2_FLASH_PSRAM_WORD, ESP32S2_FLASH_PSRAM_WORD, ESP32S2_CALIBRATION_WORD});
    RETURN_IF_ERROR(words);
    static constexpr std::array<std::string_view, 3> FLASH{"No Embedded Flash", "Embedded Flash 2MB",
                                                            "Embedded Flash 4MB"};
    static constexpr std::array<std::string_view, 3> PSRAM{"No Embedded PSRAM", "Embedded PSRAM 2MB",
                                                            "Embedded PSRAM 4MB"};
    static constexpr std::array<std::string_view, 3> CALIBRATION{
        "No calibration in BLK2 of efuse", "ADC and temperature sensor calibration in BLK2 of efuse V1",
        "ADC and temperature sensor calibration in BLK2 of efuse V2"};
    // Flash size is bits 21 to 24, PSRAM bits 28 to 31 and calibration bits 4 to 6; a value of 0
    // to 2 names a known variant, anything larger the Unknown text.
    return std::vector<std::string_view>{
        "WiFi",
        field_text(FLASH, ((*words)[0] >> 21) & 0xF, "Unknown Embedded Flash"),
        field_text(PSRAM, (*words)[1] >> 28, "Unknown Embedded PSRAM"),
        field_text(CALIBRATION, ((*words)[2] >> 4) & 7, "Unknown Calibration in BLK2"),
    };
}

// Checks in order: bit 15 of word 3 clear gives 0, else bit 20 of word 5 clear gives 1, else bit
// 31 of the APB date picks 3 over 2.
Result<uint32_t> esp32_revision(LoaderConnection& link) {
    auto words = read_words(link, {ESP32_EFUSE_WORD3, ESP32_EFUSE_WORD5, ESP32_APB_DATE});
    RETURN_IF_ERROR(words);
    if (!bit((*words)[0], 15)) return 0u;
    if (!bit((*words)[1], 20)) return 1u;
    return bit((*words)[2], 31) ? 3u : 2u;
}

Result<std::array<uint8_t, 6>> esp8266_mac(LoaderConnection& link) {
    auto words = read_words(link, ESP8266_MAC_WORDS);
    RETURN_IF_ERROR(words);
    const uint32_t w0 = (*words)[0];
    const uint32_t w1 = (*words)[1];
    const uint32_t w3 = (*words)[2];
    // A nonzero third word supplies the prefix from its low three bytes; otherwise a nonzero byte
    // 2 of the second word picks the other fixed prefix, and failing both the first one stays.
    std::array<uint8_t, 3> prefix{0x18, 0xFE, 0x34};
    if (w3 != 0) {
        prefix = {byte_of(w3, 2), byte_of(w3, 1), byte_of(w3, 0)};
    } else if (byte_of(w1, 2) != 0) {
        prefix = {0xAC, 0xD0, 0x74};
    }
    // The last three bytes are bytes 1 and 0 of the second word and byte 3 of the first.
    return std::array<uint8_t, 6>{prefix[0], prefix[1], prefix[2], byte_of(w1, 1), byte_of(w1, 0), byte_of(w0, 3)};
}

Result<std::array<uint8_t, 6>> efuse_mac(LoaderConnection& link, uint32_t low_address) {
    auto words = read_words(link, {low_address, low_address + 4});
    RETURN_IF_ERROR(words);
    const uint32_t low = (*words)[0];
    const uint32_t high = (*words)[1];
    // Most significant first: low 0xAABBCCDD and high 0x00001122 give 11:22:aa:bb:cc:dd.
    return std::array<uint8_t, 6>{byte_of(high, 1), byte_of(high, 0), byte_of(low, 3),
                                  byte_of(low, 2),  byte_of(low, 1),  byte_of(low, 0)};
}

}  // namespace

Result<Chip> chip_from_magic(uint32_t magic) {
    const auto found =
        std::find_if(MAGIC_WORDS.begin(), MAGIC_WORDS.end(), [magic](const MagicWord& word) { return word.magic == magic; });
    // An unknown word yields an UnrecognizedChip error that carries the word it got.
    if (found == MAGIC_WORDS.end()) return common::unexpected(Error(Error::UnrecognizedChip{ChipDetectError{magic}}));
    return found->chip;
}

Result<uint32_t> chip_crystal_frequency(Chip chip, LoaderConnection& link) {
    const auto& rule = facts(chip).crystal;
    if (!rule) return DEFAULT_CRYSTAL_MHZ;
    auto divider = link.read_reg(rule->divider_register);
    RETURN_IF_ERROR(divider);
    auto baud = link.port().baud_rate();
    if (!baud) return common::unexpected(Error(connection_error_from_serial(std::move(baud).error())));
    // The product wraps like the 32-bit arithmetic it is defined by.
    const uint32_t product = *baud * (*divider & DIVIDER_MASK);
    // For example, at 115200 baud a divider of 347 gives 39,974,400, at least the ESP32's
    // 34,000,000, so 40 MHz; a divider of 226 gives 26,035,200 and so 26 MHz.
    return product >= rule->threshold ? DEFAULT_CRYSTAL_MHZ : LOW_CRYSTAL_MHZ;
}

Result<std::optional<uint32_t>> chip_revision(Chip chip, LoaderConnection& link) {
    switch (chip) {
        case Chip::Esp32: {
            auto revision = esp32_revision(link);
            RETURN_IF_ERROR(revision);
            return std::optional<uint32_t>(*revision);
        }
        case Chip::Esp32c2:
        case Chip::Esp32c3: {
            auto word = link.read_reg(ESP32C_REVISION_WORD);
            RETURN_IF_ERROR(word);
            // Both C-series chips keep the revision in bits 18 to 20 of one word, so it ranges
            // from 0 to 7.
            return std::optional<uint32_t>((*word >> 18) & 7);
        }
        case Chip::Esp32s2:
        case Chip::Esp32s3:
        case Chip::Esp8266: break;
    }
    // The S2, S3 and ESP8266 report no revision as an empty optional, not as an error.
    return std::optional<uint32_t>();
}

Result<std::vector<std::string_view>> chip_features(Chip chip, LoaderConnection& link) {
    switch (chip) {
        case Chip::Esp32: return esp32_features(link);
        case Chip::Esp32s2: return esp32s2_features(link);
        case Chip::Esp32s3: return std::vector<std::string_view>{"WiFi", "BLE"};
        case Chip::Esp32c2:
        case Chip::Esp32c3:
        case Chip::Esp8266: break;
    }
    // The C2, C3 and ESP8266 list only WiFi and read no registers, so they cannot fail.
    return std::vector<std::string_view>{"WiFi"};
}

Result<std::string> chip_mac_address(Chip chip, LoaderConnection& link) {
    // Only the ESP8266 uses its three-word layout; every other chip reads two eFuse words starting
    // at its mac_low address.
    auto mac = chip == Chip::Esp8266 ? esp8266_mac(link) : efuse_mac(link, facts(chip).mac_low);
    RETURN_IF_ERROR(mac);
    return mac_to_string(*mac);
}

std::string mac_to_string(std::span<const uint8_t> bytes) {
    return fmt::format("{:02x}", fmt::join(bytes, ":"));
}

Result<bool> uses_usb_otg(LoaderConnection& link) {
    auto device = link.read_reg(ESP32S2_UART_DEVICE);
    RETURN_IF_ERROR(device);
    // True only when the register holds the USB-OTG device number 2; any other value means a
    // different port.
    return *device == ESP32S2_USB_OTG_DEVICE;
}

}  // namespace burnkit
