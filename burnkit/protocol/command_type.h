#pragma once

#include <cstdint>
#include <string_view>

#include <fmt/format.h>

namespace burnkit {

// The opcode of a ROM-loader request.
enum class CommandType : uint8_t {
    Unknown = 0x00,
    FlashBegin = 0x02,
    FlashData = 0x03,
    FlashEnd = 0x04,
    MemBegin = 0x05,
    MemEnd = 0x06,
    MemData = 0x07,
    Sync = 0x08,
    WriteReg = 0x09,
    ReadReg = 0x0A,
    SpiSetParams = 0x0B,
    SpiAttach = 0x0D,
    ChangeBaud = 0x0F,
    FlashDeflateBegin = 0x10,
    FlashDeflateData = 0x11,
    FlashDeflateEnd = 0x12,
    FlashMd5 = 0x13,
    FlashDetect = 0x9F,
    EraseFlash = 0xD0,
    EraseRegion = 0xD1,
};

// The variant name; both the display text and the debug form.
std::string_view debug_name(CommandType command);

}  // namespace burnkit

template <>
struct fmt::formatter<burnkit::CommandType> : fmt::formatter<std::string_view> {
    auto format(burnkit::CommandType command, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(burnkit::debug_name(command), ctx);
    }
};
