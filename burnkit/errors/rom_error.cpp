/*
 * Turns the ROM loader's error byte into a RomErrorKind and gives each kind, and each RomError,
 * its display and debug texts from one table indexed by the kind. A RomError's display text names
 * only the command; its kind is reached as its cause, so a full report shows the command first and
 * the kind beneath it.
 */
#include "burnkit/errors/rom_error.h"

#include <array>

#include "burnkit/errors/debug_form.h"

namespace burnkit {

namespace {

struct KindNames {
    std::string_view debug;
    std::string_view display;
};

// Indexed by the kind; the first seven are error bytes 5 to 11.
constexpr std::array<KindNames, 8> KIND_NAMES = {{
    {"InvalidMessage", "Invalid message received"},
    {"FailedToAct", "Bootloader failed to execute command"},
    {"InvalidCrc", "Received message has invalid crc"},
    {"FlashWriteError", "Bootloader failed to write to flash"},
    {"FlashReadError", "Bootloader failed to read from flash"},
    {"FlashReadLengthError", "Invalid length for flash read"},
    {"DeflateError", "Malformed compressed data received"},
    {"Other", "Other"},
}};

constexpr uint8_t FIRST_KIND_BYTE = 5;

// The table is indexed by the enum's value, so its rows must stay in the enum's order; at() throws
// std::out_of_range for a value past the eighth row.
const KindNames& names(RomErrorKind kind) { return KIND_NAMES.at(static_cast<std::size_t>(kind)); }

}  // namespace

RomErrorKind rom_error_kind_from_byte(uint8_t byte) {
    // Other is 7, so the accepted range is 5 to 11: byte 7 gives index 2, InvalidCrc; bytes 4 and
    // 12 both give Other.
    if (byte < FIRST_KIND_BYTE || byte >= FIRST_KIND_BYTE + static_cast<unsigned>(RomErrorKind::Other)) {
        return RomErrorKind::Other;
    }
    return static_cast<RomErrorKind>(byte - FIRST_KIND_BYTE);
}

std::string_view display_text(RomErrorKind kind) { return names(kind).display; }
std::string_view debug_name(RomErrorKind kind) { return names(kind).debug; }

std::string display_text(const RomError& error) {
    // Uses the command's debug name, so FlashBegin reads "Error while running FlashBegin command".
    return "Error while running " + std::string(debug_name(error.command)) + " command";
}

std::string debug_text(const RomError& error) {
    return debug_record("RomError", {{"command", std::string(debug_name(error.command))},
                                     {"kind", std::string(debug_name(error.kind))}});
}

// The cause points into the error itself, so it is usable only while that RomError lives.
std::optional<ErrorCause> cause(const RomError& error) { return ErrorCause{&error.kind}; }

}  // namespace burnkit
