// Responses from a chip, replayed through LoaderConnection: synchronisation, register reads and a whole
// flash write. Whatever the bytes, each operation ends in a value or an error, and what the link sent
// is whole request frames whose length fields match their payloads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "burnkit/chips/chip.h"
#include "burnkit/flash_target/flash_target.h"
#include "burnkit/flash_target/write_progress.h"
#include "burnkit/link/loader_connection.h"
#include "burnkit/protocol/slip.h"
#include "fuzz/support/replay_port.h"
#include "fuzz/support/slip_frames.h"
#include "tests/support/fixtures/fake_clock.h"

namespace {

using burnkit::LoaderConnection;

// Each of begin, write_segment and complete runs only if the step before it succeeded, so a short
// or garbled response ends the sequence early instead of sending further requests on a broken
// session.
void whole_write(LoaderConnection& link, burnkit::Chip chip) {
    const auto target = burnkit::flash_target_for(chip, {}, false, burnkit::no_progress());
    if (!target->begin(link)) return;
    std::vector<uint8_t> image(3000);
    // Since 7 is odd, every 256 consecutive indices cover all byte values, so the payload holds
    // the bytes that SLIP has to escape.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
    if (!target->write_segment(link, {0x10000, burnkit::CowBytes(image)})) return;
    (void)target->complete(link, true);
}

void check_requests(const std::vector<uint8_t>& written) {
    if (written.empty()) return;
    if (written.front() != burnkit::SLIP_END || written.back() != burnkit::SLIP_END) {
        fuzzing::oracle_failed("the link sent a partial frame");
    }
    const auto decoded = fuzzing::decode_frames(written, written.size());
    if (decoded.dropped != 0) fuzzing::oracle_failed("the link sent a frame that does not decode");
    for (const auto& frame : decoded.frames) {
        // The length is the little-endian 16-bit field at bytes 2–3; frames shorter than 4 bytes
        // get 0 and then fail the size check. Example: a 24-byte frame must carry 16 there, that
        // is 0x10 then 0x00.
        const std::size_t length = frame.size() >= 4 ? frame[2] | frame[3] << 8 : 0;
        if (frame.size() < 8 || frame[0] != 0 || length != frame.size() - 8) {
            fuzzing::oracle_failed("the link sent a request whose length field is not its payload's");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto [selector, rest] = fuzzing::select(data, size);
    testing_support::FakeClock clock;
    std::vector<uint8_t> written;
    // The low two selector bits choose the operation and the next four choose the read size, from
    // 1 to 61 in steps of 4. Example: selector 71 gives case 3 (ESP8266 write) and 71 / 4 = 17, 17
    // % 16 = 1, 1 * 4 + 1 = 5 bytes per read.
    auto port = std::make_unique<fuzzing::ReplayPort>(rest, selector / 4 % 16 * 4 + 1, written);
    LoaderConnection link(std::move(port), {}, clock);
    switch (selector % 4) {
        case 0:
            (void)link.begin();
            break;
        case 1:
            // The reads stop at the first one that fails.
            for (uint32_t address : {0x3FF00050u, 0x60000078u, 0x40001000u}) {
                if (!link.read_reg(address)) break;
            }
            break;
        case 2:
            whole_write(link, burnkit::Chip::Esp32c3);
            break;
        default:
            whole_write(link, burnkit::Chip::Esp8266);
            break;
    }
    // This runs after every operation, and `written` holds all the bytes the link sent, across
    // every request.
    check_requests(written);
    return 0;
}
