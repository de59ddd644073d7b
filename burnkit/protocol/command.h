#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>

#include "burnkit/protocol/command_type.h"
#include "serial/error.h"
#include "burnkit/protocol/slip.h"
#include "burnkit/protocol/spi_attach_params.h"

namespace burnkit {

// The request forms shared by several request types; outside Command, because clang 14 cannot
// default-construct a member template's instance inside the class that is still being defined.
namespace command_fields {

// Opens a flash, RAM or compressed flash write.
template <CommandType Type>
struct BeginFields {
    static constexpr CommandType type = Type;
    uint32_t size = 0;
    uint32_t blocks = 0;
    uint32_t block_size = 0;
    uint32_t offset = 0;
    bool supports_encryption = false;
};

// One block of a write; the data is borrowed and padded with pad_byte up to pad_to bytes.
template <CommandType Type>
struct DataFields {
    static constexpr CommandType type = Type;
    std::span<const uint8_t> data{};
    std::size_t pad_to = 0;
    uint8_t pad_byte = 0;
    uint32_t sequence = 0;
};

// Closes a flash write; reboot leaves the loader and starts the application.
template <CommandType Type>
struct EndFields {
    static constexpr CommandType type = Type;
    bool reboot = false;
};

// A request without fields.
template <CommandType Type>
struct Bare {
    static constexpr CommandType type = Type;
};

}  // namespace command_fields

// A request to the ROM loader or the flasher stub.
struct Command {
    template <CommandType Type>
    using BeginFields = command_fields::BeginFields<Type>;
    template <CommandType Type>
    using DataFields = command_fields::DataFields<Type>;
    template <CommandType Type>
    using EndFields = command_fields::EndFields<Type>;
    template <CommandType Type>
    using Bare = command_fields::Bare<Type>;

    using FlashBegin = BeginFields<CommandType::FlashBegin>;
    using FlashData = DataFields<CommandType::FlashData>;
    using FlashEnd = EndFields<CommandType::FlashEnd>;
    using MemBegin = BeginFields<CommandType::MemBegin>;
    using MemData = DataFields<CommandType::MemData>;
    using Sync = Bare<CommandType::Sync>;
    using FlashDeflateBegin = BeginFields<CommandType::FlashDeflateBegin>;
    using FlashDeflateData = DataFields<CommandType::FlashDeflateData>;
    using FlashDeflateEnd = EndFields<CommandType::FlashDeflateEnd>;
    using FlashDetect = Bare<CommandType::FlashDetect>;
    using EraseFlash = Bare<CommandType::EraseFlash>;

    // Closes a RAM write; unless no_entry, the loader jumps to entry.
    struct MemEnd {
        static constexpr CommandType type = CommandType::MemEnd;
        bool no_entry = false;
        uint32_t entry = 0;
    };
    // Writes a register; an absent mask writes every bit.
    struct WriteReg {
        static constexpr CommandType type = CommandType::WriteReg;
        uint32_t address = 0;
        uint32_t value = 0;
        std::optional<uint32_t> mask = std::nullopt;
    };
    // Reads a register; the value comes back in the response.
    struct ReadReg {
        static constexpr CommandType type = CommandType::ReadReg;
        uint32_t address = 0;
    };
    // Attaches the SPI flash, in the ROM loader's form.
    struct SpiAttach {
        static constexpr CommandType type = CommandType::SpiAttach;
        SpiAttachParams spi_params{};
    };
    // Attaches the SPI flash, in the flasher stub's form.
    struct SpiAttachStub {
        static constexpr CommandType type = CommandType::SpiAttach;
        SpiAttachParams spi_params{};
    };
    // Switches the loader's baud rate.
    struct ChangeBaud {
        static constexpr CommandType type = CommandType::ChangeBaud;
        uint32_t new_baud = 0;
        uint32_t prior_baud = 0;
    };
    // Erases size bytes of flash from offset.
    struct EraseRegion {
        static constexpr CommandType type = CommandType::EraseRegion;
        uint32_t offset = 0;
        uint32_t size = 0;
    };

    using Variant = std::variant<FlashBegin, FlashData, FlashEnd, MemBegin, MemData, MemEnd, Sync, WriteReg, ReadReg,
                                 SpiAttach, SpiAttachStub, ChangeBaud, FlashDeflateBegin, FlashDeflateData,
                                 FlashDeflateEnd, FlashDetect, EraseFlash, EraseRegion>;

    template <class V>
        requires std::is_constructible_v<Variant, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, Command>)
    Command(V&& request) : variant(std::forward<V>(request)) {}

    // The request's opcode.
    CommandType type() const;

    Variant variant;
};

// Writes the request packet (without the framing END bytes) through the encoder; fails with the
// encoder's first error.
serial::Result<void> command_write(const Command& command, SlipEncoder& encoder);

}  // namespace burnkit
