#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace burnkit {

// A USB vendor or product id as the configuration file writes it: shortest lower-case hexadecimal ("0", "403").
std::string encode_usb_id(uint16_t id);

// Reads 1 to 4 hexadecimal digits in either case; the error is the reading message
// ("expected buff size in `1...4`, got `6`", "non-hex character `x`").
common::Result<uint16_t, std::string> decode_usb_id(std::string_view text);

}  // namespace burnkit
