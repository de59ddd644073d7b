// Serial-number and version replies: a record's fields stay within one line and one field, and a version
// is "v" and four more bytes or "unknow".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/support/replay_port.h"
#include "tavrindevice/device/device_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The selector's parity picks the parser, and the rest of the input becomes the reply text
    // byte for byte, including NULs and ill-formed UTF-8.
    const auto [selector, rest] = fuzzing::select(data, size);
    const std::string reply(rest.begin(), rest.end());
    // Both parsers get the same fixed USB serial port, so only the reply text varies between runs.
    const tavrincomm::DevConnType port = tavrincomm::UsbSP{"/dev/ttyUSB0", {0x1A86, 0x7523, std::nullopt, "M", "P"}};
    if (selector % 2 == 0) {
        const auto info = tavrindevice::parse_sn_reply(port, reply);
        if (info) {
            if (reply.find("SN:") == std::string::npos) fuzzing::oracle_failed("a record from a reply without SN:");
            if (info->prefix.find_first_of("-\r\n") != std::string::npos) fuzzing::oracle_failed("a prefix over field or line ends");
            if (info->device_id.find_first_of("\r\n") != std::string::npos) fuzzing::oracle_failed("a device id over a line end");
            // Whatever the reply holds, a record must repeat its device id in device_id_copy, be
            // marked identified, and keep the version "unknow".
            if (info->device_id != info->device_id_copy || !info->identified || info->fw_version != "unknow") {
                fuzzing::oracle_failed("a record's fixed fields are wrong");
            }
        }
    } else {
        const std::string version = tavrindevice::parse_fw_version(reply);
        // "v1.23" passes, while "v1.2.3" fails because it is six bytes long.
        if (version != "unknow" && (version.size() != 5 || version[0] != 'v')) {
            fuzzing::oracle_failed("a version that is neither five bytes from v nor unknow");
        }
    }
    return 0;
}
