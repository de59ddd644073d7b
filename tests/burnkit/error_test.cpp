/*
 * Checks the text forms of burnkit's top-level Error. It covers the display text and diagnostic
 * code of each Kind variant, help texts, a nested variant-name debug form with quoted strings, the
 * chain of causes beneath an error, and which diagnostics carry source text and labels. Tables of
 * cases are compared one by one. The first test also checks that its table covers each variant of
 * Error::Kind exactly once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "burnkit/elf/elf_firmware_image.h"
#include "burnkit/errors/error.h"
#include "burnkit/partition_table/partition_table_csv.h"

namespace {

using namespace burnkit;

// Wraps a ConnectionError as an Error; its display, debug and cause texts then go through the
// Connection variant.
Error link_failure(ConnectionError error) { return Error(std::move(error)); }

TEST(ErrorTexts, DisplayTextAndCodeOfEveryVariant) {
    struct Case {
        Error error;
        std::string display;
        std::optional<std::string> code;
    };
    // Both chip-recognition variants share this text. They differ only in code presence, help and
    // cause.
    const std::string unrecognized_chip =
        "Chip not recognized, supported chip types are esp32, esp32-c3, esp32-s2, esp32-s3, and esp8266";
    // Flashing shows its own text but takes its code from the inner connection error
    // (slip_framing). Variants listed with nullopt have no code.
    const Case cases[] = {
        {link_failure(ConnectionError::ConnectionFailed{}), "Error while connecting to device",
         "burnkit::connection_failed"},
        {Error::Flashing{ConnectionError::FramingError{}}, "Communication error while flashing device",
         "burnkit::slip_framing"},
        {Error::InvalidElf{ElfError{"no section headers"}}, "Supplied elf image is not valid", "burnkit::invalid_elf"},
        {Error::ElfNotRamLoadable{},
         "Supplied elf image can not be ran from ram as it includes segments mapped to rom addresses",
         "burnkit::not_ram_loadable"},
        {Error::ElfTooBig{}, "Supplied elf image is too big and doesn't fit configured app partition", std::nullopt},
        {Error::RomError{RomError{CommandType::FlashBegin, RomErrorKind::InvalidCrc}},
         "The bootloader returned an error", std::nullopt},
        {Error::UnrecognizedChipName{}, unrecognized_chip, "burnkit::unrecognized_chip"},
        {Error::UnrecognizedChip{ChipDetectError{0x1234}}, unrecognized_chip, "burnkit::unrecognized_chip"},
        {Error::UnsupportedFlash{FlashDetectError{0x13}},
         "Flash chip not supported, flash sizes from 1 to 16MB are supported", "burnkit::unrecognized_flash"},
        {Error::FlashConnect{}, "Failed to connect to on-device flash", "burnkit::flash_connect"},
        {Error::MalformedPartitionTable{NoEndMarker{}}, "No end marker found",
         "burnkit::partition_table::no_end_marker"},
        {Error::UnsupportedImageFormat{{ImageFormatKind::DirectBoot, Chip::Esp32c3, 2}},
         "Image format direct-boot is not supported by the ESP32-C3 revision 2",
         "burnkit::unsupported_image_format"},
        {Error::UnknownImageFormat{"elf"}, "Unrecognized image format elf", "burnkit::unknown_format"},
        {Error::InvalidDirectBootBinary{}, "binary is not setup correct to support direct boot",
         "burnkit::invalid_direct_boot"},
        {Error::NoSerial{}, "No serial ports could be detected", "burnkit::no_serial"},
        {Error::SerialNotFound{"/dev/ttyUSB3"}, "The serial port '/dev/ttyUSB3' could not be found",
         "burnkit::serial_not_found"},
        {Error::Canceled{}, "Canceled by user", std::nullopt},
        {Error::InvalidFlashMode{"QUAD"}, "The flash mode 'QUAD' is not valid", "burnkit::invalid_flash_mode"},
        {Error::InvalidFlashFrequency{"33M"}, "The flash frequency '33M' is not valid",
         "burnkit::invalid_flash_frequency"},
        {Error::InvalidFlashSize{"3MB"}, "The flash size '3MB' is not valid", "burnkit::invalid_flash_size"},
        {Error::InvalidBootloader{}, "The provided bootloader binary is not valid", std::nullopt},
        {Error::UnsupportedFlashFrequency{Chip::Esp32c2, FlashFrequency::Flash26M},
         "The specified flash frequency (26M) is not supported by the ESP32-C2",
         "burnkit::unsupported_flash_frequency"},
        {Error::MissingProgramData{{Chip::Esp32c3, "flasher stub"}},
         "This build carries no flasher stub for the ESP32-C3", "burnkit::missing_program_data"},
    };
    // The table must have one entry per variant, and seen must end up all true. Together these
    // mean each variant appears exactly once, so adding a Kind variant fails here until a case is
    // added.
    ASSERT_EQ(std::size(cases), std::variant_size_v<Error::Kind>);
    std::vector<bool> seen(std::variant_size_v<Error::Kind>, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        seen.at(c.error.kind.index()) = true;
        EXPECT_EQ(display_text(c.error), c.display);
        EXPECT_EQ(diagnostic(c.error).code, c.code);
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(seen.size()));
}

// Invalid flash settings list their accepted values. For UnsupportedImageFormat, the ESP32-C3
// direct-boot help names the minimum revision whether or not a revision is known; other chips list
// the formats they support.
TEST(ErrorTexts, HelpTexts) {
    struct Case {
        Error error;
        std::optional<std::string> help;
    };
    const Case cases[] = {
        {Error::UnrecognizedChipName{}, std::nullopt},
        {Error::UnrecognizedChip{ChipDetectError{0x1234}},
         "If your chip is supported, try hard-resetting the device and try again"},
        {Error::InvalidFlashMode{"x"}, R"(The accepted values are: ["QIO", "QOUT", "DIO", "DOUT"])"},
        {Error::InvalidFlashFrequency{"x"},
         R"(The accepted values are: ["12M", "15M", "16M", "20M", "24M", "26M", "30M", "40M", "48M", "60M", "80M"])"},
        {Error::InvalidFlashSize{"x"},
         R"(The accepted values are: ["256KB", "512KB", "1MB", "2MB", "4MB", "8MB", "16MB", "32MB", "64MB", "128MB"])"},
        {Error::UnknownImageFormat{"x"}, "The following image formats are bootloader, direct-boot"},
        {Error::UnsupportedImageFormat{{ImageFormatKind::DirectBoot, Chip::Esp32c3, 2}},
         "The ESP32-C3: only supports direct-boot starting with revision 3"},
        {Error::UnsupportedImageFormat{{ImageFormatKind::DirectBoot, Chip::Esp32c3, std::nullopt}},
         "The ESP32-C3: only supports direct-boot starting with revision 3"},
        {Error::UnsupportedImageFormat{{ImageFormatKind::DirectBoot, Chip::Esp32, std::nullopt}},
         "The following image formats are supported by the ESP32: bootloader"},
        {Error::UnsupportedImageFormat{{ImageFormatKind::Bootloader, Chip::Esp32s3, std::nullopt}},
         "The following image formats are supported by the ESP32-S3: bootloader, direct-boot"},
        {link_failure(ConnectionError::DeviceNotFound{}),
         "Ensure that the device is connected and your host recognizes the serial adapter"},
        {Error::MalformedPartitionTable{NoAppError{"x"}}, "Partition table must contain a factory or ota app partition"},
        {Error::Canceled{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(debug_text(c.error));
        EXPECT_EQ(diagnostic(c.error).help, c.help);
    }
    // Only the start of the direct-boot help is pinned: rfind(prefix, 0) is 0 exactly when the
    // text begins with the prefix. The dereference expects this variant to have help at all.
    const std::string direct_boot_help = *diagnostic(Error::InvalidDirectBootBinary{}).help;
    EXPECT_EQ(direct_boot_help.rfind(
                  "See the following page for documentation on how to setup your binary for direct boot:\nhttps://", 0),
              0u);
}

TEST(ErrorTexts, UnsupportedImageFormatWithoutRevision) {
    // With no revision, the text ends after the chip name instead of adding a revision number.
    EXPECT_EQ(display_text(Error::UnsupportedImageFormat{{ImageFormatKind::DirectBoot, Chip::Esp32, std::nullopt}}),
              "Image format direct-boot is not supported by the ESP32");
}

// Debug text nests variant names in parentheses and shows optional values as Some(...) or None.
// Struct-like payloads appear with field names in braces, and numbers print in decimal: 0x1234
// shows as 4660 and 0x13 as 19.
TEST(ErrorDebugForm, Examples) {
    const std::pair<Error, std::string> cases[] = {
        {link_failure(ConnectionError::Timeout{{CommandType::FlashDeflateData}}),
         "Connection(Timeout(TimedOutCommand { command: Some(FlashDeflateData) }))"},
        {link_failure(ConnectionError::ConnectionFailed{}), "Connection(ConnectionFailed)"},
        {Error::RomError{RomError{CommandType::FlashDeflateBegin, RomErrorKind::FailedToAct}},
         "RomError(RomError { command: FlashDeflateBegin, kind: FailedToAct })"},
        {Error::UnrecognizedChip{ChipDetectError{0x1234}}, "UnrecognizedChip(ChipDetectError(4660))"},
        {Error::UnsupportedFlashFrequency{Chip::Esp32c2, FlashFrequency::Flash26M},
         "UnsupportedFlashFrequency { chip: Esp32c2, frequency: Flash26M }"},
        {Error::UnsupportedImageFormat{{ImageFormatKind::DirectBoot, Chip::Esp32, std::nullopt}},
         "UnsupportedImageFormat(UnsupportedImageFormatError { format: DirectBoot, chip: Esp32, revision: None })"},
        {Error::UnsupportedImageFormat{{ImageFormatKind::Bootloader, Chip::Esp32c3, 2}},
         "UnsupportedImageFormat(UnsupportedImageFormatError { format: Bootloader, chip: Esp32c3, revision: "
         "Some(2) })"},
        {Error::ElfTooBig{}, "ElfTooBig"},
        {Error::Flashing{ConnectionError::Timeout{{std::nullopt}}}, "Flashing(Timeout(TimedOutCommand { command: None }))"},
        {Error::UnsupportedFlash{FlashDetectError{0x13}}, "UnsupportedFlash(FlashDetectError(19))"},
        {Error::InvalidElf{ElfError{"bad"}}, R"(InvalidElf(ElfError("bad")))"},
        {Error::MalformedPartitionTable{LengthNotMultipleOf32{}},
         "MalformedPartitionTable(LengthNotMultipleOf32(LengthNotMultipleOf32))"},
        {link_failure(ConnectionError::Serial{serial::Error::io(serial::IoKind::BrokenPipe, "gone")}),
         R"(Connection(Serial(Error { kind: Io(BrokenPipe), description: "gone" })))"},
        {link_failure(ConnectionError::Serial{serial::Error{serial::ErrorKind::NoDevice, serial::IoKind::Other, "x"}}),
         R"(Connection(Serial(Error { kind: NoDevice, description: "x" })))"},
    };
    for (const auto& [error, debug] : cases) EXPECT_EQ(debug_text(error), debug);
}

TEST(ErrorDebugForm, TextsAreQuotedWithEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"COM3", R"("COM3")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\dev", R"("C:\\dev")"},
        {"a\nb\rc\td", R"("a\nb\rc\td")"},
        {std::string("nul\0x", 5), R"("nul\u{0}x")"},
        {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"\xc2\x85", R"("\u{85}")"},
        {"执行异常！", R"("执行异常！")"},
        {"café ü", R"("café ü")"},
        {"'single'", R"("'single'")"},
    };
    for (const auto& [text, quoted] : cases) {
        EXPECT_EQ(debug_text(Error::SerialNotFound{text}), "SerialNotFound(" + quoted + ")");
    }
}

// cause_chain lists the display text of each nested cause, starting from the direct cause and
// leaving out the error's own text. An error with no cause gives an empty chain. Unlike debug
// text, these causes show numbers in hex.
TEST(ErrorCauses, ChainOfDisplayTexts) {
    struct Case {
        Error error;
        std::vector<std::string> chain;
    };
    const Case cases[] = {
        {Error::RomError{RomError{CommandType::FlashBegin, RomErrorKind::InvalidCrc}},
         {"Error while running FlashBegin command", "Received message has invalid crc"}},
        {link_failure(ConnectionError::Serial{serial::Error::io(serial::IoKind::BrokenPipe, "gone")}),
         {"IO error while using serial port: gone", "gone"}},
        {link_failure(ConnectionError::ConnectionFailed{}), {"Failed to connect to the device"}},
        {Error::UnrecognizedChip{ChipDetectError{0x1234}}, {"Unrecognized magic value 0x1234"}},
        {Error::UnsupportedFlash{FlashDetectError{0x13}}, {"Unrecognized flash id 0x13"}},
        {Error::InvalidElf{ElfFirmwareImage::parse({}).error()}, {"not an ELF file"}},
        {Error::MalformedPartitionTable{partition_table_from_csv("\nf, App, factory, 0x10000, 1M,\n").error()},
         {"CSV error on line 2: invalid partition type"}},
        {Error::MalformedPartitionTable{OverlappingPartitionsError{"a", {}, {}}}, {}},
        {Error::UnrecognizedChipName{}, {}},
        {Error::UnsupportedImageFormat{{ImageFormatKind::DirectBoot, Chip::Esp32, std::nullopt}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(debug_text(c.error));
        EXPECT_EQ(cause_chain(cause(c.error)), c.chain);
    }
}

TEST(ErrorCauses, CauseIsTheNestedValue) {
    const Error error = Error::RomError{RomError{CommandType::FlashBegin, RomErrorKind::InvalidCrc}};
    // cause() yields a variant of const pointers to values nested in error, so the result is only
    // usable while error exists.
    const auto rom_error = cause(error);
    ASSERT_TRUE(rom_error);
    ASSERT_TRUE(std::holds_alternative<const RomError*>(*rom_error));
    EXPECT_EQ(std::get<const RomError*>(*rom_error)->kind, RomErrorKind::InvalidCrc);
}

// Link errors have neither source text nor labels. A partition table error returns its text as
// source, and UnalignedPartitionError's span becomes exactly one label.
TEST(ErrorDiagnostic, OnlyPartitionTablesCarrySourceAndLabels) {
    const Error link = link_failure(ConnectionError::Timeout{{CommandType::Sync}});
    EXPECT_FALSE(diagnostic(link).source_text);
    EXPECT_FALSE(diagnostic(link).labels);
    const Error table = Error::MalformedPartitionTable{UnalignedPartitionError{"text", {1, 3}}};
    EXPECT_EQ(diagnostic(table).source_text, "text");
    ASSERT_TRUE(diagnostic(table).labels);
    EXPECT_EQ(diagnostic(table).labels->size(), 1u);
}

}  // namespace
