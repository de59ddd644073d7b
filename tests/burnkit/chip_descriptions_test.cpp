/*
 * Checks the functions that learn facts about a chip through a LoaderConnection. These cover the
 * chip type from its magic word, its feature list, revision, MAC address, crystal frequency and
 * whether it uses USB OTG, plus mac_to_string. Most tests script a LoaderPeer with register
 * values, connect a link to it, and call one function on that link. Some then compare the register
 * addresses the peer was asked for. The last test runs every chip through a SimChip on a
 * MemoryLink. This checks that detection, crystal frequency and MAC work together on one
 * connection.
 */
#include "burnkit/detect/chip_descriptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "burnkit/protocol/little_endian.h"
#include "burnkit/link/loader_connection.h"
#include "tests/support/fixtures/forwarding_port.h"
#include "tests/support/sim_chip/loader_peer.h"
#include "tests/support/sim_chip/sim_chip.h"

namespace {

using namespace burnkit;
using testing_support::LoaderPeer;
using testing_support::register_script;
using Registers = std::map<uint32_t, uint32_t>;
using Features = std::vector<std::string_view>;

// The register addresses the link read, in order.
std::vector<uint32_t> addresses_read(const LoaderPeer& peer) {
    // Every request the peer received begins with the register address as a little-endian 32-bit
    // word at offset 0.
    std::vector<uint32_t> addresses;
    for (const auto& request : peer.requests()) addresses.push_back(load_u32(request.data, 0));
    return addresses;
}

template <class T>
std::string debug_of(const Result<T>& result) {
    // Success becomes "<success>" and failure becomes its debug text, so errors can be compared as
    // plain strings.
    return result ? "<success>" : debug_text(result.error());
}

TEST(ChipFromMagic, KnownWordsAndAnUnknownOne) {
    // Both the ESP32-C2 and the ESP32-C3 answer to two different magic words.
    const std::pair<uint32_t, Chip> known[] = {
        {0x00F01D83, Chip::Esp32},   {0x6F51306F, Chip::Esp32c2}, {0x7C41A06F, Chip::Esp32c2},
        {0x1B31506F, Chip::Esp32c3}, {0x6921506F, Chip::Esp32c3}, {0x000007C6, Chip::Esp32s2},
        {0x00000009, Chip::Esp32s3}, {0xFFF0C101, Chip::Esp8266},
    };
    for (auto [magic, chip] : known) {
        SCOPED_TRACE(magic);
        // The fallback is always a chip other than the expected one, so a missing result cannot
        // pass.
        EXPECT_EQ(chip_from_magic(magic).value_or(Chip::Esp8266 == chip ? Chip::Esp32 : Chip::Esp8266), chip);
    }
    // The error carries the unknown word in decimal: 0x12345678 is 305419896.
    EXPECT_EQ(debug_of(chip_from_magic(0x12345678)), "UnrecognizedChip(ChipDetectError(305419896))");
}

TEST(ChipFeatures, FromEfuseWords) {
    constexpr uint32_t word3 = 0x3FF5A00C, word4 = 0x3FF5A010, word6 = 0x3FF5A018;
    constexpr uint32_t s2_flash_psram = 0x3F41A050, s2_calibration = 0x3F41A06C;
    // Puts the low three bits of the package version at bits 9 to 11 of word3 and bit 3 at bit 2.
    // For example, package(12) gives (4 << 9) | 4 = 0x804.
    auto package = [](uint32_t version) { return ((version & 7) << 9) | ((version & 8) ? 4u : 0u); };
    struct Case {
        const char* name;
        Chip chip;
        Registers registers;
        Features expected;
    };
    const Case cases[] = {
        {"esp32 plain", Chip::Esp32, {{word3, 0}, {word4, 0}, {word6, 0}},
         {"WiFi", "BT", "Dual Core", "Coding Scheme None"}},
        {"esp32 single core 160MHz", Chip::Esp32, {{word3, 0x3003}, {word4, 0}, {word6, 3}},
         {"WiFi", "Single Core", "160MHz", "Coding Scheme Invalid"}},
        {"esp32 240MHz, vref, blk3, 3/4", Chip::Esp32, {{word3, 0x6000}, {word4, 0x100}, {word6, 1}},
         {"WiFi", "BT", "Dual Core", "240MHz", "VRef calibration in efuse", "BLK3 partially reserved",
          "Coding Scheme 3/4"}},
        {"esp32 package 6", Chip::Esp32, {{word3, package(6)}, {word4, 0}, {word6, 2}},
         {"WiFi", "BT", "Dual Core", "Embedded Flash", "Embedded PSRAM", "Coding Scheme Repeat (UNSUPPORTED)"}},
        {"esp32 package 2", Chip::Esp32, {{word3, package(2)}, {word4, 0}, {word6, 0}},
         {"WiFi", "BT", "Dual Core", "Embedded Flash", "Coding Scheme None"}},
        {"esp32 package 3", Chip::Esp32, {{word3, package(3)}, {word4, 0}, {word6, 0}},
         {"WiFi", "BT", "Dual Core", "Coding Scheme None"}},
        {"esp32 package 12 (bit 2 is the high bit)", Chip::Esp32, {{word3, package(12)}, {word4, 0}, {word6, 0}},
         {"WiFi", "BT", "Dual Core", "Coding Scheme None"}},
        {"esp32-s2 known fields", Chip::Esp32s2,
         {{s2_flash_psram, (1u << 21) | (2u << 28)}, {s2_calibration, 1u << 4}},
         {"WiFi", "Embedded Flash 2MB", "Embedded PSRAM 4MB",
          "ADC and temperature sensor calibration in BLK2 of efuse V1"}},
        {"esp32-s2 none", Chip::Esp32s2, {{s2_flash_psram, 0}, {s2_calibration, 0}},
         {"WiFi", "No Embedded Flash", "No Embedded PSRAM", "No calibration in BLK2 of efuse"}},
        {"esp32-s2 unknown fields", Chip::Esp32s2, {{s2_flash_psram, (15u << 21) | (3u << 28)}, {s2_calibration, 7u << 4}},
         {"WiFi", "Unknown Embedded Flash", "Unknown Embedded PSRAM", "Unknown Calibration in BLK2"}},
        {"esp32-s3", Chip::Esp32s3, {}, {"WiFi", "BLE"}},
        {"esp32-c2", Chip::Esp32c2, {}, {"WiFi"}},
        {"esp32-c3", Chip::Esp32c3, {}, {"WiFi"}},
        {"esp8266", Chip::Esp8266, {}, {"WiFi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script answers reads of the listed addresses only; an empty script answers with an
        // InvalidMessage ROM error.
        LoaderPeer peer(register_script(c.registers));
        auto link = peer.connect();
        // "<failed>" never matches any expected list, so a failure cannot pass.
        EXPECT_EQ(chip_features(c.chip, link).value_or(Features{"<failed>"}), c.expected);
    }
}

TEST(ChipRevision, FromEfuseAndDateRegisters) {
    constexpr uint32_t word3 = 0x3FF5A00C, word5 = 0x3FF5A014, date = 0x3FF6607C, c_word = 0x60008850;
    struct Case {
        const char* name;
        Chip chip;
        Registers registers;
        std::optional<uint32_t> expected;
    };
    const Case cases[] = {
        {"esp32 rev 0", Chip::Esp32, {{word3, ~(1u << 15)}, {word5, ~0u}, {date, ~0u}}, 0},
        {"esp32 rev 1", Chip::Esp32, {{word3, 1u << 15}, {word5, ~(1u << 20)}, {date, ~0u}}, 1},
        {"esp32 rev 2", Chip::Esp32, {{word3, 1u << 15}, {word5, 1u << 20}, {date, 0x7FFFFFFF}}, 2},
        {"esp32 rev 3", Chip::Esp32, {{word3, 1u << 15}, {word5, 1u << 20}, {date, 1u << 31}}, 3},
        {"esp32-c3", Chip::Esp32c3, {{c_word, 0x000C0000}}, 3},
        {"esp32-c3 other bits ignored", Chip::Esp32c3, {{c_word, 0xFFE3FFFF | (5u << 18)}}, 5},
        {"esp32-c2", Chip::Esp32c2, {{c_word, 1u << 18}}, 1},
        {"esp32-s2", Chip::Esp32s2, {}, std::nullopt},
        {"esp32-s3", Chip::Esp32s3, {}, std::nullopt},
        {"esp8266", Chip::Esp8266, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderPeer peer(register_script(c.registers));
        auto link = peer.connect();
        auto revision = chip_revision(c.chip, link);
        // Stops the case before *revision is read from a failed result.
        ASSERT_TRUE(revision) << debug_text(revision.error());
        EXPECT_EQ(*revision, c.expected);
    }
}

TEST(ChipMacAddress, FromEfuseWords) {
    constexpr uint32_t w0 = 0x3FF00050, w1 = 0x3FF00054, w3 = 0x3FF0005C;
    struct Case {
        const char* name;
        Chip chip;
        Registers registers;
        std::string expected;
    };
    const Case cases[] = {
        {"esp8266 default prefix", Chip::Esp8266, {{w0, 0x56000000}, {w1, 0x00001234}, {w3, 0}}, "18:fe:34:12:34:56"},
        {"esp8266 second prefix", Chip::Esp8266, {{w0, 0x56FFFFFF}, {w1, 0x00011234}, {w3, 0}}, "ac:d0:74:12:34:56"},
        {"esp8266 prefix from w3", Chip::Esp8266, {{w0, 0x56000000}, {w1, 0x00011234}, {w3, 0xFF0A0B0C}},
         "0a:0b:0c:12:34:56"},
        {"esp32", Chip::Esp32, {{0x3FF5A004, 0x0A0B0C0D}, {0x3FF5A008, 0xFFFFA1B2}}, "a1:b2:0a:0b:0c:0d"},
        {"esp32-c2", Chip::Esp32c2, {{0x60008814, 0x00000001}, {0x60008818, 0x00000002}}, "00:02:00:00:00:01"},
        {"esp32-c3", Chip::Esp32c3, {{0x60008844, 0x11223344}, {0x60008848, 0x5566}}, "55:66:11:22:33:44"},
        {"esp32-s2", Chip::Esp32s2, {{0x3F41A044, 0x11223344}, {0x3F41A048, 0x5566}}, "55:66:11:22:33:44"},
        {"esp32-s3", Chip::Esp32s3, {{0x60007044, 0x11223344}, {0x60007048, 0x5566}}, "55:66:11:22:33:44"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderPeer peer(register_script(c.registers));
        auto link = peer.connect();
        EXPECT_EQ(chip_mac_address(c.chip, link).value_or("<failed>"), c.expected);
    }
}

TEST(ChipCrystalFrequency, FromBaudRateTimesDivider) {
    struct Case {
        Chip chip;
        uint32_t divider_word;
        uint32_t expected;
    };
    const Case cases[] = {
        {Chip::Esp32, 694, 40},                  // 79,948,800
        {Chip::Esp32, 225, 26},                  // 25,920,000
        {Chip::Esp32, 0xFFF00000 | 225, 26},     // only the low 20 bits divide
        {Chip::Esp8266, 694, 40},                // 79,948,800
        {Chip::Esp8266, 450, 26},                // 51,840,000
        {Chip::Esp8266, 37283, 26},              // 4,295,001,600 wraps to 34,304
        {Chip::Esp32c3, 0, 40},
        {Chip::Esp32s2, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << debug_name(c.chip) << " " << c.divider_word);
        // Both divider addresses hold the same word: the ESP32 reads 0x3FF40014 and the ESP8266
        // reads 0x60000014.
        LoaderPeer peer(register_script({{0x3FF40014, c.divider_word}, {0x60000014, c.divider_word}}));
        auto link = peer.connect();  // 115200 baud
        EXPECT_EQ(chip_crystal_frequency(c.chip, link).value_or(0), c.expected);
    }
}

TEST(ChipCrystalFrequency, BaudRateQueryFailureIsAConnectionError) {
    // Forwards everything to the peer except the baud rate query, which always fails.
    class NoBaudPort final : public testing_support::ForwardingPort {
    public:
        using ForwardingPort::ForwardingPort;
        serial::Result<uint32_t> baud_rate() const override { return common::unexpected(serial::Error::no_device()); }
    };
    LoaderPeer peer(register_script({{0x3FF40014, 694}}));
    LoaderConnection link(std::make_unique<NoBaudPort>(peer.open_host()), {}, peer.clock());
    // The serial no_device error comes back wrapped as a connection error.
    EXPECT_EQ(debug_of(chip_crystal_frequency(Chip::Esp32, link)), "Connection(DeviceNotFound)");
}

TEST(ChipDescriptions, ReadsRegistersInOrderAndStopsAtTheFirstFailure) {
    using Operation = std::function<bool(LoaderConnection&)>;
    struct Case {
        const char* name;
        Operation operation;
        std::vector<uint32_t> readable;
        std::vector<uint32_t> expected_reads;
    };
    // Each wrapper reduces a call to whether it succeeded, so one table can cover all four
    // functions.
    auto features = [](Chip chip) { return Operation([chip](auto& link) { return chip_features(chip, link).has_value(); }); };
    auto revision = [](Chip chip) { return Operation([chip](auto& link) { return chip_revision(chip, link).has_value(); }); };
    auto mac = [](Chip chip) { return Operation([chip](auto& link) { return chip_mac_address(chip, link).has_value(); }); };
    auto crystal = [](Chip chip) {
        return Operation([chip](auto& link) { return chip_crystal_frequency(chip, link).has_value(); });
    };
    const Case cases[] = {
        {"esp32 features", features(Chip::Esp32), {0x3FF5A00C, 0x3FF5A010, 0x3FF5A018},
         {0x3FF5A00C, 0x3FF5A010, 0x3FF5A018, 0x3FF5A00C}},
        {"esp32 features, word4 refused", features(Chip::Esp32), {0x3FF5A00C}, {0x3FF5A00C, 0x3FF5A010}},
        {"esp32-s2 features", features(Chip::Esp32s2), {0x3F41A050, 0x3F41A06C}, {0x3F41A050, 0x3F41A050, 0x3F41A06C}},
        {"esp32 revision", revision(Chip::Esp32), {0x3FF5A00C, 0x3FF5A014, 0x3FF6607C},
         {0x3FF5A00C, 0x3FF5A014, 0x3FF6607C}},
        {"esp32 mac", mac(Chip::Esp32), {0x3FF5A004, 0x3FF5A008}, {0x3FF5A004, 0x3FF5A008}},
        {"esp32 mac, low word refused", mac(Chip::Esp32), {}, {0x3FF5A004}},
        {"esp8266 mac", mac(Chip::Esp8266), {0x3FF00050, 0x3FF00054, 0x3FF0005C}, {0x3FF00050, 0x3FF00054, 0x3FF0005C}},
        {"esp32 crystal", crystal(Chip::Esp32), {0x3FF40014}, {0x3FF40014}},
        {"esp8266 crystal", crystal(Chip::Esp8266), {0x60000014}, {0x60000014}},
        {"esp32-s3 features", features(Chip::Esp32s3), {}, {}},
        {"esp8266 revision", revision(Chip::Esp8266), {}, {}},
        {"esp32-c3 crystal", crystal(Chip::Esp32c3), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Registers registers;
        // Only whether an address is present matters; every readable register holds 0.
        for (uint32_t address : c.readable) registers[address] = 0;
        LoaderPeer peer(register_script(registers));
        auto link = peer.connect();
        // An operation should succeed exactly when every address it reads is scripted. all_of over
        // an empty list is true, which covers the cases that read nothing.
        const bool all_readable = std::all_of(c.expected_reads.begin(), c.expected_reads.end(),
                                              [&](uint32_t address) { return registers.contains(address); });
        EXPECT_EQ(c.operation(link), all_readable);
        EXPECT_EQ(addresses_read(peer), c.expected_reads);
    }
}

TEST(ChipDescriptions, RegisterReadFailureIsReturnedUnchanged) {
    // With nothing scripted, the C3's first MAC read is refused.
    LoaderPeer peer(register_script({}));
    auto link = peer.connect();
    // The peer's refusal reaches the caller as the ROM error itself, not wrapped in another error.
    EXPECT_EQ(debug_of(chip_mac_address(Chip::Esp32c3, link)),
              "RomError(RomError { command: ReadReg, kind: InvalidMessage })");
}

TEST(UsesUsbOtg, UartDeviceNumberTwo) {
    // Only device number 2 at 0x3FFFFD14 counts as USB OTG; 0 and 4 do not.
    for (auto [device, expected] : {std::pair{2u, true}, std::pair{0u, false}, std::pair{4u, false}}) {
        SCOPED_TRACE(device);
        LoaderPeer peer(register_script({{0x3FFFFD14, device}}));
        auto link = peer.connect();
        // The fallback is the opposite of the expected answer, so a failed read cannot pass.
        EXPECT_EQ(uses_usb_otg(link).value_or(!expected), expected);
    }
}

TEST(MacToString, LowerCaseZeroPaddedGroups) {
    const std::vector<uint8_t> mac{0x18, 0xFE, 0x34, 0x0A, 0x0B, 0x0C};
    EXPECT_EQ(mac_to_string(mac), "18:fe:34:0a:0b:0c");
    // An empty list gives an empty string, with no colons.
    EXPECT_EQ(mac_to_string({}), "");
}

TEST(ChipDescriptionsWithSimChip, DetectsEachChipAndReadsItsFacts) {
    // Every chip's MAC words at once; each chip reads only its own.
    const Registers mac_words = {
        {0x3FF5A004, 0x33445566}, {0x3FF5A008, 0x1122}, {0x60008814, 0x33445566}, {0x60008818, 0x1122},
        {0x60008844, 0x33445566}, {0x60008848, 0x1122}, {0x3F41A044, 0x33445566}, {0x3F41A048, 0x1122},
        {0x60007044, 0x33445566}, {0x60007048, 0x1122}, {0x3FF00050, 0x66000000}, {0x3FF00054, 0x00004455},
        {0x3FF0005C, 0x00112233},
    };
    for (Chip chip : ALL_CHIPS) {
        SCOPED_TRACE(debug_name(chip));
        testing_support::SimChipOptions options;
        options.chip = chip;
        options.start_in_loader = true;
        options.registers = mac_words;
        testing_support::FakeClock clock;
        auto wire = std::make_shared<serial::MemoryLink>(clock);
        auto sim = std::make_shared<testing_support::SimChip>(options);
        sim->attach(wire);
        // The link opens at 115200 baud, which chip_crystal_frequency multiplies by the divider
        // word.
        LoaderConnection link(wire->open(serial::LinkEnd::Host, "host", 115200, std::chrono::seconds(3)).value(), {},
                              clock);

        // The chip is first found from its magic word, as the loader would see it, before any
        // chip-specific read.
        auto magic = link.read_reg(CHIP_DETECT_MAGIC_REG_ADDR);
        ASSERT_TRUE(magic);
        EXPECT_EQ(chip_from_magic(*magic).value_or(chip == Chip::Esp32 ? Chip::Esp8266 : Chip::Esp32), chip);
        // Every simulated chip reports 40 MHz, including the two whose figure comes from a divider
        // register.
        EXPECT_EQ(chip_crystal_frequency(chip, link).value_or(0), 40u);
        EXPECT_EQ(chip_mac_address(chip, link).value_or("<failed>"), "11:22:33:44:55:66");
    }
}

}  // namespace
