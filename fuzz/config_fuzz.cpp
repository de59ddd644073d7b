// Configuration reading and saving: whatever reads back is written again and must read back equal; a
// Config built from the bytes must survive writing and reading too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "burnkit/cli/config/config_reader.h"
#include "burnkit/cli/config/config_writer.h"
#include "common/utf8.h"
#include "fuzz/support/replay_port.h"

namespace {

void expect_round_trip(const burnkit::Config& config) {
    const auto text = burnkit::config_text(config);
    if (!text) {
        if (config.connection.serial && !common::is_utf8(*config.connection.serial)) return;
        fuzzing::oracle_failed("a readable configuration could not be written");
    }
    const auto again = burnkit::read_config_text(*text);
    if (!again) fuzzing::oracle_failed("a written configuration did not read back");
    if (again->connection != config.connection || again->usb_device != config.usb_device) {
        fuzzing::oracle_failed("a written configuration read back different");
    }
}

// A Config from raw bytes: the first byte says whether a port name follows and how long it is, then
// pairs of 16-bit ids.
burnkit::Config config_from(std::string_view bytes) {
    burnkit::Config config;
    if (bytes.empty()) return config;
    const std::size_t name_length = static_cast<uint8_t>(bytes[0]) % 64;
    bytes.remove_prefix(1);
    if (name_length > 0) {
        config.connection.serial = common::utf8_lossy(bytes.substr(0, name_length - 1));
        bytes.remove_prefix(std::min(bytes.size(), name_length - 1));
    }
    for (; bytes.size() >= 4; bytes.remove_prefix(4)) {
        const auto at = [&](std::size_t i) { return static_cast<uint16_t>(static_cast<uint8_t>(bytes[i])); };
        config.usb_device.push_back({static_cast<uint16_t>(at(0) << 8 | at(1)), static_cast<uint16_t>(at(2) << 8 | at(3))});
    }
    return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto [selector, rest] = fuzzing::select(data, size);
    const std::string_view bytes(reinterpret_cast<const char*>(rest.data()), rest.size());
    if (selector % 4 == 3) {
        expect_round_trip(config_from(bytes));
        return 0;
    }
    if (const auto config = burnkit::read_config_text(bytes)) expect_round_trip(*config);
    return 0;
}
