#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "burnkit/chips/chip.h"
#include "burnkit/chips/chip_facts.h"
#include "burnkit/errors/error.h"

namespace burnkit {

class LoaderConnection;

// Address of the word that tells the chip type.
inline constexpr uint32_t CHIP_DETECT_MAGIC_REG_ADDR = 0x40001000;

// The chip whose loader shows this magic word, or UnrecognizedChip.
Result<Chip> chip_from_magic(uint32_t magic);
// Crystal frequency in MHz (26 or 40).
Result<uint32_t> chip_crystal_frequency(Chip chip, LoaderConnection& link);
// Silicon revision, where the chip has one.
Result<std::optional<uint32_t>> chip_revision(Chip chip, LoaderConnection& link);
// Feature texts, in order.
Result<std::vector<std::string_view>> chip_features(Chip chip, LoaderConnection& link);
// Factory MAC address as text ("18:fe:34:0a:0b:0c").
Result<std::string> chip_mac_address(Chip chip, LoaderConnection& link);
// Bytes as lower-case two-digit hexadecimal groups joined by ":".
std::string mac_to_string(std::span<const uint8_t> bytes);
// ESP32-S2 only: the chip talks over its own USB-OTG port.
Result<bool> uses_usb_otg(LoaderConnection& link);
// The block sizes of flash and RAM writes; over its own USB-OTG port a chip takes smaller ones.
Result<BlockSizes> loader_block_sizes(Chip chip, LoaderConnection& link);

}  // namespace burnkit
