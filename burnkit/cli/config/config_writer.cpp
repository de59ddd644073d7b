/*
 * Produces the configuration file's text from a Config, the reverse of the reader: the serial port
 * is written as a TOML basic string and each board as a [[usb_device]] table whose ids are strings
 * from encode_usb_id.
 */
#include "burnkit/cli/config/config_writer.h"

#include <fmt/format.h>

#include "burnkit/cli/config/usb_id_hex.h"
#include "common/utf8.h"

namespace burnkit {

std::string toml_basic_string(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
            case '\b': out += "\\b"; continue;
            case '\t': out += "\\t"; continue;
            case '\n': out += "\\n"; continue;
            case '\f': out += "\\f"; continue;
            case '\r': out += "\\r"; continue;
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            default: break;
        }
        if (byte < 0x20 || byte == 0x7f) {
            out += fmt::format("\\u{:04X}", byte);
        } else if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80) {
            // U+0080..U+009F are control characters too.
            out += fmt::format("\\u{:04X}", static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(byte);
        }
    }
    out += '"';
    return out;
}

common::Result<std::string, std::string> config_text(const Config& config) {
    std::string text = "[connection]\n";
    if (const auto& serial = config.connection.serial) {
        // Checked here because toml_basic_string copies bytes of 0x80 and above through unchanged.
        if (!common::is_utf8(*serial)) return common::unexpected(std::string("port name is not valid UTF-8"));
        text += "serial = " + toml_basic_string(*serial) + "\n";
    }
    for (const UsbDevice& device : config.usb_device) {
        text += fmt::format("\n[[usb_device]]\nvid = \"{}\"\npid = \"{}\"\n", encode_usb_id(device.vid),
                            encode_usb_id(device.pid));
    }
    return text;
}

}  // namespace burnkit
