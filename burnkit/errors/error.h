/*
 * Gathers every failure the flasher reports into one Error whose kind is a variant of small
 * payload structs, each naming one failure and holding only the detail it needs. Code raises an
 * error by returning a payload struct or a bare ConnectionError, and both convert to Error
 * implicitly. Callers ask the free functions for display text, debug text, an optional cause and a
 * diagnostic. relabel_as_flashing rewrites the kind of an Error that already exists. Result<T>
 * carries either a value or this Error.
 */
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "burnkit/chips/chip.h"
#include "burnkit/errors/connection_error.h"
#include "burnkit/errors/diagnostic.h"
#include "burnkit/errors/error_payloads.h"
#include "burnkit/types/image_options.h"
#include "burnkit/errors/missing_program_data.h"
#include "burnkit/errors/partition_table_error.h"
#include "burnkit/errors/rom_error.h"
#include "common/result.h"

namespace burnkit {

// Every failure of the flasher.
class Error {
public:
    // The ConnectionError constructor always builds this alternative, so a bare link error only
    // becomes Flashing through relabel_as_flashing.
    struct Connection {
        ConnectionError error;
    };
    // A link failure inside a write through a flash or RAM target.
    struct Flashing {
        ConnectionError error;
    };
    struct InvalidElf {
        ElfError error;
    };
    struct ElfNotRamLoadable {};
    struct ElfTooBig {};
    struct RomError {
        burnkit::RomError error;
    };
    struct UnrecognizedChipName {};
    struct UnrecognizedChip {
        ChipDetectError error;
    };
    struct UnsupportedFlash {
        FlashDetectError error;
    };
    struct FlashConnect {};
    struct MalformedPartitionTable {
        PartitionTableError error;
    };
    struct UnsupportedImageFormat {
        UnsupportedImageFormatError error;
    };
    struct UnknownImageFormat {
        std::string name;
    };
    struct InvalidDirectBootBinary {};
    struct NoSerial {};
    struct SerialNotFound {
        std::string port;
    };
    struct Canceled {};
    struct InvalidFlashMode {
        std::string value;
    };
    struct InvalidFlashFrequency {
        std::string value;
    };
    struct InvalidFlashSize {
        std::string value;
    };
    struct InvalidBootloader {};
    struct UnsupportedFlashFrequency {
        Chip chip = Chip::Esp32;
        FlashFrequency frequency = FlashFrequency::Flash40M;
    };
    // This build lacks the chip's stub or bootloader.
    struct MissingProgramData {
        burnkit::MissingProgramData missing;
    };

    using Kind = std::variant<Connection, Flashing, InvalidElf, ElfNotRamLoadable, ElfTooBig, RomError,
                              UnrecognizedChipName, UnrecognizedChip, UnsupportedFlash, FlashConnect,
                              MalformedPartitionTable, UnsupportedImageFormat, UnknownImageFormat,
                              InvalidDirectBootBinary, NoSerial, SerialNotFound, Canceled, InvalidFlashMode,
                              InvalidFlashFrequency, InvalidFlashSize, InvalidBootloader, UnsupportedFlashFrequency,
                              MissingProgramData>;

    // Implicit, so any payload struct converts to Error at a return or call. The first condition
    // admits exactly what Kind can be built from. The second keeps this template out of the copy
    // and move of Error itself.
    template <class K>
        requires std::is_constructible_v<Kind, K&&> && (!std::is_same_v<std::remove_cvref_t<K>, Error>)
    Error(K&& value) : kind(std::forward<K>(value)) {}

    // A link failure travels as Connection.
    Error(ConnectionError error) : kind(Connection{std::move(error)}) {}

    // Exactly one payload is active at a time; the free functions below dispatch on it.
    Kind kind;
};

std::string display_text(const Error& error);
// Variant and field names with their values: "Connection(ConnectionFailed)".
std::string debug_text(const Error& error);
std::optional<ErrorCause> cause(const Error& error);
Diagnostic diagnostic(const Error& error);

// A link failure inside a write through a flash or RAM target becomes Flashing; other errors pass
// unchanged.
Error relabel_as_flashing(Error error);

template <class T>
using Result = common::Result<T, Error>;

}  // namespace burnkit
