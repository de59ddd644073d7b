/*
 * Renders a device connection type as one-line structural text and derives its key from that text.
 * TextForm gives each variant its debug form with quoted names. NameText picks the port name or
 * WiFi text. conn_key joins the text before its first "(" with that name.
 */
#include "tavrincomm/enums/dev_conn_type.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include "common/broken_assumption.h"
#include "common/debug_quote.h"

namespace tavrincomm {

namespace {

using common::debug_optional_text;
using common::debug_quote;

struct TextForm {
    std::string operator()(const UsbHID& v) const {
        return fmt::format("UsbHID({}, {})", debug_quote(v.port_name), to_text(v.info));
    }
    std::string operator()(const UsbSP& v) const {
        return fmt::format("UsbSP({}, {})", debug_quote(v.port_name), to_text(v.info));
    }
    std::string operator()(const WiFiSTA& v) const { return fmt::format("WiFiSTA({})", debug_quote(v.wifi_text)); }
    std::string operator()(const WiFiAP& v) const { return fmt::format("WiFiAP({})", debug_quote(v.wifi_text)); }
    // Unknown carries no data, so its text is the bare name.
    std::string operator()(const Unknown&) const { return "Unknown"; }
};

struct NameText {
    std::string operator()(const UsbHID& v) const { return v.port_name; }
    std::string operator()(const UsbSP& v) const { return v.port_name; }
    std::string operator()(const WiFiSTA& v) const { return v.wifi_text; }
    std::string operator()(const WiFiAP& v) const { return v.wifi_text; }
    std::string operator()(const Unknown&) const { return {}; }
};

// Byte-wise, so that a name holding bytes that are not UTF-8 is cut at the first "(" all the same.
RE2::Options byte_options() {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    return options;
}

const RE2& payload_pattern() {
    // Compiled once, on first use; the pattern matches from the first "(" to the end of the text.
    static const RE2 pattern(R"(\(.+$)", byte_options());
    // Checked on every call; a pattern that failed to compile is a broken assumption.
    common::assume(pattern.ok(), "the connection key pattern failed to compile");
    return pattern;
}

}  // namespace

std::string to_text(const DevUsbPortInfo& info) {
    return fmt::format("DevUsbPortInfo {{ vid: {}, pid: {}, serial_number: {}, manufacturer: {}, product: {} }}",
                       info.vid, info.pid, debug_optional_text(info.serial_number),
                       debug_optional_text(info.manufacturer), debug_optional_text(info.product));
}

std::string to_text(const DevConnType& conn_type) { return std::visit(TextForm{}, conn_type); }

std::string conn_key(const DevConnType& conn_type) {
    std::string head = to_text(conn_type);
    RE2::GlobalReplace(&head, payload_pattern(), "");
    // E.g. a UsbSP on port COM3 gives "UsbSP_COM3", and Unknown, which has no "(", gives
    // "Unknown_".
    return head + "_" + std::visit(NameText{}, conn_type);
}

}  // namespace tavrincomm
