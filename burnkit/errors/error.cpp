/*
 * Gives the flasher's top-level error its display text, debug form, diagnostic and cause. One
 * describe overload per kind fills an ErrorFacts, and the public functions visit the kind variant
 * and keep the part asked for. Helpers build the common shapes: a bare named kind, a kind wrapping
 * a link failure, and a kind quoting text the user typed. Most kinds that wrap a nested error
 * point their cause at it, while the partition-table kind passes on its inner error's own cause.
 * relabel_as_flashing turns a connection failure into a flashing failure.
 */
#include "burnkit/errors/error.h"

#include <fmt/format.h>

#include "burnkit/errors/debug_form.h"
#include "burnkit/errors/error_facts.h"
#include "common/debug_quote.h"

namespace burnkit {

namespace {

// Both the unknown-name kind and the unrecognized-chip kind use this, so they show the same text.
constexpr const char* UNRECOGNIZED_CHIP =
    "Chip not recognized, supported chip types are esp32, esp32-c3, esp32-s2, esp32-s3, and esp8266";
constexpr const char* DIRECT_BOOT_EXAMPLE = "https://github.com/espressif/esp32c3-direct-boot-example";

// "The accepted values are: [\"QIO\", \"QOUT\"]"
std::string accepted_values(std::initializer_list<std::string_view> values) {
    // The separator goes before every value except the first, because the list is empty only until
    // the first value is added.
    std::string list;
    for (std::string_view value : values) {
        if (!list.empty()) list += ", ";
        list += fmt::format("\"{}\"", value);
    }
    return "The accepted values are: [" + list + "]";
}

// A variant without data: the same name in its debug form.
ErrorFacts plain(std::string_view name, std::string display, Diagnostic diagnostic = {}) {
    return {std::move(display), std::string(name), std::move(diagnostic)};
}

// A variant whose code, help, labels and source text are its link error's.
ErrorFacts link_failure(std::string_view name, std::string display, const ConnectionError& error) {
    // The diagnostic is taken from the link error and the cause points at it, so the link error
    // must outlive any cause taken from the result.
    return {std::move(display), debug_tuple(name, debug_text(error)), diagnostic(error), ErrorCause{&error}};
}

// A variant holding a text the user gave.
ErrorFacts given_text(std::string_view name, std::string display, const std::string& text, Diagnostic diagnostic) {
    // The debug form quotes the text through debug_quote, while the caller's display text carries
    // it as given.
    return {std::move(display), debug_tuple(name, common::debug_quote(text)), std::move(diagnostic)};
}

ErrorFacts describe(const Error::Connection& e) {
    // Connection and Flashing share the link-failure shape and differ only in name and display
    // text.
    return link_failure("Connection", "Error while connecting to device", e.error);
}

ErrorFacts describe(const Error::Flashing& e) {
    return link_failure("Flashing", "Communication error while flashing device", e.error);
}

ErrorFacts describe(const Error::InvalidElf& e) {
    return {"Supplied elf image is not valid", debug_tuple("InvalidElf", debug_text(e.error)),
            {.code = "burnkit::invalid_elf",
             .help = "Clean the firmware project's build output, rebuild the image and try again"},
            ErrorCause{&e.error}};
}

ErrorFacts describe(const Error::ElfNotRamLoadable&) {
    return plain("ElfNotRamLoadable",
                 "Supplied elf image can not be ran from ram as it includes segments mapped to rom addresses",
                 {.code = "burnkit::not_ram_loadable",
                  .help = "Either build the binary to be all in ram or remove the `--ram` option to load the image "
                          "to flash"});
}

ErrorFacts describe(const Error::ElfTooBig&) {
    return plain("ElfTooBig", "Supplied elf image is too big and doesn't fit configured app partition");
}

ErrorFacts describe(const Error::RomError& e) {
    // Gives no code or help; the bootloader's error is the only extra it carries, as the cause.
    return {"The bootloader returned an error", debug_tuple("RomError", debug_text(e.error)), {},
            ErrorCause{&e.error}};
}

ErrorFacts describe(const Error::UnrecognizedChipName&) {
    return plain("UnrecognizedChipName", UNRECOGNIZED_CHIP, {.code = "burnkit::unrecognized_chip"});
}

ErrorFacts describe(const Error::UnrecognizedChip& e) {
    // Shares its display text with an unknown chip name, but this kind carries the detection error
    // as its cause and adds reset help.
    return {UNRECOGNIZED_CHIP, debug_tuple("UnrecognizedChip", debug_text(e.error)),
            {.code = "burnkit::unrecognized_chip",
             .help = "If your chip is supported, try hard-resetting the device and try again"},
            ErrorCause{&e.error}};
}

ErrorFacts describe(const Error::UnsupportedFlash& e) {
    return {"Flash chip not supported, flash sizes from 1 to 16MB are supported",
            debug_tuple("UnsupportedFlash", debug_text(e.error)), {.code = "burnkit::unrecognized_flash"},
            ErrorCause{&e.error}};
}

ErrorFacts describe(const Error::FlashConnect&) {
    return plain("FlashConnect", "Failed to connect to on-device flash", {.code = "burnkit::flash_connect"});
}

ErrorFacts describe(const Error::MalformedPartitionTable& e) {
    // The display text, diagnostic and cause all come from the partition-table error. So the cause
    // chain starts at the inner error's own cause, not at the inner error.
    return {display_text(e.error), debug_tuple("MalformedPartitionTable", debug_text(e.error)), diagnostic(e.error),
            cause(e.error)};
}

ErrorFacts describe(const Error::UnsupportedImageFormat& e) {
    return {display_text(e.error), debug_tuple("UnsupportedImageFormat", debug_text(e.error)),
            {.code = "burnkit::unsupported_image_format", .help = help_text(e.error)}};
}

ErrorFacts describe(const Error::UnknownImageFormat& e) {
    // For example, the name "foo" displays as "Unrecognized image format foo". The help formats
    // the two image-format kinds through fmt.
    return given_text("UnknownImageFormat", "Unrecognized image format " + e.name, e.name,
                      {.code = "burnkit::unknown_format",
                       .help = fmt::format("The following image formats are {}, {}", ImageFormatKind::Bootloader,
                                           ImageFormatKind::DirectBoot)});
}

ErrorFacts describe(const Error::InvalidDirectBootBinary&) {
    return plain("InvalidDirectBootBinary", "binary is not setup correct to support direct boot",
                 {.code = "burnkit::invalid_direct_boot",
                  .help = std::string("See the following page for documentation on how to setup your binary for "
                                      "direct boot:\n") +
                          DIRECT_BOOT_EXAMPLE});
}

ErrorFacts describe(const Error::NoSerial&) {
    return plain("NoSerial", "No serial ports could be detected",
                 {.code = "burnkit::no_serial", .help = "Make sure you have connected a device to the host system"});
}

ErrorFacts describe(const Error::SerialNotFound& e) {
    // For example, port "COM3" displays as "The serial port 'COM3' could not be found".
    return given_text("SerialNotFound", "The serial port '" + e.port + "' could not be found", e.port,
                      {.code = "burnkit::serial_not_found",
                       .help = "Make sure the correct device is connected to the host system"});
}

ErrorFacts describe(const Error::Canceled&) { return plain("Canceled", "Canceled by user"); }

ErrorFacts describe(const Error::InvalidFlashMode& e) {
    // Mode, frequency and size share this shape: the rejected value in single quotes, and help
    // listing each accepted spelling.
    return given_text("InvalidFlashMode", "The flash mode '" + e.value + "' is not valid", e.value,
                      {.code = "burnkit::invalid_flash_mode", .help = accepted_values({"QIO", "QOUT", "DIO", "DOUT"})});
}

ErrorFacts describe(const Error::InvalidFlashFrequency& e) {
    return given_text("InvalidFlashFrequency", "The flash frequency '" + e.value + "' is not valid", e.value,
                      {.code = "burnkit::invalid_flash_frequency",
                       .help = accepted_values(
                           {"12M", "15M", "16M", "20M", "24M", "26M", "30M", "40M", "48M", "60M", "80M"})});
}

ErrorFacts describe(const Error::InvalidFlashSize& e) {
    return given_text("InvalidFlashSize", "The flash size '" + e.value + "' is not valid", e.value,
                      {.code = "burnkit::invalid_flash_size",
                       .help = accepted_values({"256KB", "512KB", "1MB", "2MB", "4MB", "8MB", "16MB", "32MB", "64MB",
                                                "128MB"})});
}

ErrorFacts describe(const Error::InvalidBootloader&) {
    return plain("InvalidBootloader", "The provided bootloader binary is not valid");
}

ErrorFacts describe(const Error::UnsupportedFlashFrequency& e) {
    // The display text uses the fmt formatting of the frequency and chip, while the debug record
    // uses their debug names, so the two texts can spell them differently.
    return {fmt::format("The specified flash frequency ({}) is not supported by the {}", e.frequency, e.chip),
            debug_record("UnsupportedFlashFrequency", {{"chip", std::string(debug_name(e.chip))},
                                                       {"frequency", std::string(debug_name(e.frequency))}}),
            {.code = "burnkit::unsupported_flash_frequency"}};
}

ErrorFacts describe(const Error::MissingProgramData& e) {
    // The missing item supplies its own display text and debug form.
    return {e.missing.display_text(), debug_tuple("MissingProgramData", debug_text(e.missing)),
            {.code = "burnkit::missing_program_data",
             .help = "Build the program with BURNKIT_PROGRAM_DATA_DIR naming the folder that holds the chips' "
                     "program data"}};
}

ErrorFacts describe(const Error& error) {
    // std::visit picks the describe overload that matches the held kind, so each kind in the
    // variant needs an overload above.
    return std::visit([](const auto& kind) { return describe(kind); }, error.kind);
}

}  // namespace

// Each public function builds every fact and keeps one, so a caller wanting several parts builds
// the facts several times.
std::string display_text(const Error& error) { return describe(error).display; }
std::string debug_text(const Error& error) { return describe(error).debug; }
std::optional<ErrorCause> cause(const Error& error) { return describe(error).cause; }
Diagnostic diagnostic(const Error& error) { return describe(error).diagnostic; }

Error relabel_as_flashing(Error error) {
    // Only the Connection kind changes. Its link error moves into a Flashing kind, which keeps the
    // code, help and cause but uses the flashing display text. Every other kind is returned as it
    // is.
    if (auto* link = std::get_if<Error::Connection>(&error.kind)) return Error(Error::Flashing{std::move(link->error)});
    return error;
}

}  // namespace burnkit
